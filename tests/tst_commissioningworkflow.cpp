// The commissioning workflow through the request engine against modules on a
// simulated RS-485 bus, on a virtual clock: each module hears the line only
// at its own rate and parity, so a module restarted at new settings answers
// only once the PC's line is reopened at them.
#include "commissioningworkflow.h"
#include "enginebench.h"
#include "moduleregisters.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <optional>

using namespace EngineTesting;
using Kind = ConfigurationField::Kind;
using Group = ConfigurationWriter::Group;
using Groups = ConfigurationWriter::Groups;
using Workflow = CommissioningWorkflow;
using Stage = CommissioningWorkflow::Stage;
using Ending = CommissioningWorkflow::Outcome::Ending;
using Question = CommissioningWorkflow::Confirmation::Question;
using Status = FieldWriteResult::Status;

namespace {

// Read through register 0x0021 before and after the restart; the two readings must match for the
// run to end as ModuleConfirmed.
constexpr std::uint16_t HardwareNumber = 24680;
constexpr std::uint16_t NeighbourNumber = 4321;
constexpr std::int32_t NewStation = 7;
// Differs from the rate the bench starts at, so a module that restarted at it is silent until
// Reopen has moved the line.
constexpr std::int32_t NewRate = 19200;
// An index, not a count: Line looks it up in ModuleLineSettings::Parities, where 0 is the parity
// the bench starts with.
constexpr int EvenParity = 2;
// Also an index: 0 stands for one stop bit.
constexpr int OneStopBit = 0;
// The groups that change how the module is reached. They are the ones that need the first question
// and lead to a restart; offsets and input types need neither.
constexpr Groups ReachGroups{Group::StationAddress, Group::LineSettings};

// Requests are compared as hex text without their checksum: station, function, register, then
// count or value. This one reads one register, 0x0021, from station 1.
const QString IdentifyRequest = QStringLiteral("01 03 00 21 00 01");
const QString RestartRequest = QStringLiteral("01 06 00 25 55 AA");
// The same read as IdentifyRequest, addressed to station 7. Only the station byte tells the
// reading after the restart from the one before it.
const QString ConfirmRequest = QStringLiteral("07 03 00 21 00 01");

// Drops the last two bytes, the Modbus RTU checksum, so that tests can spell requests out by hand.
// The frame must hold at least those two bytes.
QString requestText(const ByteArray &frame)
{
    return Module1::GetHEXString(ByteArray(frame.begin(), frame.end() - 2));
}

// What the line does with a request in place of the bus: none lets the bus
// answer; an empty answer is silence, and no module hears the request.
using LineHook = std::function<std::optional<ByteArray>(const QString &request)>;

// Fills every value the groups can write, so a test picks what goes out by its groups alone. Each
// channel's offset equals its number, in tenths of a degree, so a value that landed on the wrong
// channel would show: channel 3 must hold 3, which is 0.3 °C.
ModuleConfiguration newSettings()
{
    ModuleConfiguration c;
    c.Set({Kind::StationAddress}, NewStation);
    c.Set({Kind::BaudRate}, NewRate);
    c.Set({Kind::StopBits}, OneStopBit);
    c.Set({Kind::Parity}, EvenParity);
    for (int channel = 1; channel <= ConfigurationField::ChannelCount; ++channel) {
        c.Set({Kind::InputType, channel}, 16);
        c.Set({Kind::Offset, channel}, channel);
    }
    return c;
}

// The workflow, the module at station 1 on a bus, and the PC's line, which
// the reopener moves to the settings it is given. Questions are answered
// with Answers (none: left waiting).
struct WorkflowBench
{
    // Declared first because the members after it are built from it: the module is added to its
    // bus, the workflow runs on its engine, and busTime starts at its clock.
    EngineBench bench;
    ModuleModel &target = bench.AddModule(Station, HardwareNumber);
    Workflow workflow{bench.engine.get()};
    // The line's present rate and, below, its parity. Only Reopen changes them, and Line passes
    // them with each frame so that the bus can tell which modules hear it.
    long rate = BaudRate;
    int parityIndex = 0;
    // The clock time up to which the bus has been advanced; SyncBus moves the bus on by the
    // difference.
    std::uint32_t busTime = bench.clock.Now();
    LineHook hook;
    std::optional<bool> answerWrite = true;
    std::optional<bool> answerRestart = true;
    // False makes Reopen fail with an error text, as when the port is gone.
    bool reopenWorks = true;
    // False makes Reopen succeed while the line stays at its old rate and parity, so the workflow
    // believes the port moved and the restarted module stays silent.
    bool reopenMovesTheLine = true;
    std::vector<Workflow::Confirmation> asked;
    std::vector<ModuleReach> reopened;
    std::vector<Stage> stages;
    std::vector<FieldWriteResult> fieldsWritten;
    std::optional<Workflow::Outcome> outcome;

    // Wires the bench before any test starts the workflow: the line's writes go to Line, the
    // reopening to Reopen, and each signal into a recorder. The connections are direct, on one
    // thread, so a question is answered while its signal is still being emitted.
    WorkflowBench()
    {
        bench.clock.WatchAll(&workflow);
        bench.backend.fake.OnWrite = [this](int port, const ByteArray &frame) { Line(port, frame); };
        workflow.SetReopener([this](const ModuleReach &reach, QString *error) { return Reopen(reach, error); });
        QObject::connect(&workflow, &Workflow::ConfirmationRequested, &workflow,
                         [this](const Workflow::Confirmation &c) {
                             asked.push_back(c);
                             // Questions are told apart by kind, not by order, so a test can agree
                             // to the writes and decline the restart.
                             const auto answer = c.Asked == Question::Restart ? answerRestart : answerWrite;
                             if (answer)
                                 workflow.Confirm(*answer);
                         });
        QObject::connect(&workflow, &Workflow::StageChanged, &workflow, [this](Stage s) { stages.push_back(s); });
        QObject::connect(&workflow, &Workflow::FieldWritten, &workflow,
                         [this](const FieldWriteResult &r) { fieldsWritten.push_back(r); });
        QObject::connect(&workflow, &Workflow::Finished, &workflow,
                         [this](const Workflow::Outcome &o) { outcome = o; });
    }

    // The bus's modules live on the bench's clock: a restart's silence ends
    // as it would on the line.
    void SyncBus()
    {
        // Unsigned subtraction gives the milliseconds since the last call. Since busTime is moved
        // up afterwards, a second call at the same clock time advances the bus by nothing.
        bench.bus.Advance(std::chrono::milliseconds(bench.clock.Now() - busTime));
        busTime = bench.clock.Now();
    }

    // Takes each frame the engine writes. The bus is brought up to the clock first; otherwise a
    // module whose restart time has passed would still count as restarting and miss the frame.
    void Line(int port, const ByteArray &frame)
    {
        SyncBus();
        // An engaged but empty optional is not the same as none: it skips the bus altogether, so
        // the module neither answers nor carries the request out.
        std::optional<ByteArray> answer = hook ? hook(requestText(frame)) : std::nullopt;
        if (!answer)
            answer = bench.bus.HandleFrame(frame, rate, ModuleLineSettings::Parities.at(parityIndex)).Bytes();
        // The answer comes one turnaround later on the virtual clock. It is captured by value
        // because the local is gone by then. An empty answer queues nothing, and the engine waits
        // until its time is up.
        if (!answer->empty())
            bench.clock.At(bench.clock.Now() + TurnaroundMs,
                           [this, port, bytes = *answer] { bench.backend.fake.QueueRead(port, bytes); });
    }

    // Stands in for the program's port handling. The attempt is recorded before anything can fail,
    // so a failed reopening still counts as one in the tests' expected number.
    bool Reopen(const ModuleReach &reach, QString *error)
    {
        reopened.push_back(reach);
        if (!reopenWorks) {
            *error = QStringLiteral("COM1 is gone");
            return false;
        }
        if (reopenMovesTheLine) {
            // A setting missing from the reach leaves the line as it was.
            rate = reach.Rate.value_or(rate);
            parityIndex = reach.ParityIndex.value_or(parityIndex);
        }
        // The port is closed and opened again even when the line is not to move, so only the
        // missing answer can tell the workflow that the settings are wrong.
        bench.comm.CloseComm();
        return bench.comm.OpenComm(Port, rate, 0, parityIndex) == cComm::OpenOk;
    }

    // Starts the workflow and turns the clock until the outcome arrives; false means that it did
    // not come within Limit. The outcome is never cleared, so a bench serves one run: a second
    // call would return at once with the old outcome.
    bool Run(Groups groups, const ModuleConfiguration &configuration = newSettings())
    {
        workflow.Start(Station, configuration, groups);
        return bench.clock.AdvanceUntil([this] { return outcome.has_value(); }, Limit);
    }

    // Everything the engine wrote, in order, including requests that the hook kept from the bus.
    QStringList Requests() const
    {
        QStringList requests;
        for (const auto &[port, frame] : bench.backend.fake.Written)
            requests << requestText(frame);
        return requests;
    }
};

} // namespace

// Each test, and each data row, builds a WorkflowBench of its own, so no settings, answers or
// recorded requests carry over.
class tst_CommissioningWorkflow : public QObject
{
    Q_OBJECT

private slots:
    void restartReachesTheModuleAtItsNewSettings();
    void eachEnding_data();
    void eachEnding();
    void silentStationStopsAfterItsFirstValue();
    void cancelEndsEachStage_data();
    void cancelEndsEachStage();
};

void tst_CommissioningWorkflow::restartReachesTheModuleAtItsNewSettings()
{
    WorkflowBench b;
    // The configuration also holds input types, but their group is not given, so they must not
    // show up in the results.
    QVERIFY(b.Run(Group::Offsets | ReachGroups));
    QCOMPARE(b.outcome->End, Ending::ModuleConfirmed);
    QCOMPARE(b.outcome->Station, Station);
    const ModuleReach reach{NewStation, NewRate, OneStopBit, EvenParity};
    // Asked first whether the reach settings may go, then whether to restart.
    QCOMPARE(b.asked.size(), std::size_t{2});
    QCOMPARE(b.asked[0].Asked, Question::WriteReachSettings);
    QCOMPARE(b.asked[0].NewReach, reach);
    // The question would flag a rate that the PC's port cannot be set to; 19200 is not one.
    QVERIFY(!b.asked[0].UnusableRate);
    QCOMPARE(b.asked[1].Asked, Question::Restart);
    QCOMPARE(b.asked[1].NewReach, reach);
    QCOMPARE(b.reopened, std::vector<ModuleReach>{reach});
    // Every value has its result, as signalled one by one.
    const auto &results = b.outcome->Results;
    // Ten offsets, then station, rate, stop bits and parity: 14 results.
    QCOMPARE(results.size(), std::size_t{ConfigurationField::ChannelCount + 4});
    QCOMPARE(b.fieldsWritten.size(), results.size());
    for (const FieldWriteResult &result : results)
        QVERIFY2(result.Confirmed(), qPrintable(result.Field.Name() + u' ' + result.Text()));
    QCOMPARE(b.outcome->HardwareNumber, std::optional<std::int32_t>(HardwareNumber));
    QCOMPARE(b.outcome->HardwareNumberAfter, std::optional<std::int32_t>(HardwareNumber));
    // The number is read before the restart at the old station, and again
    // at the new one after the port was reopened.
    QCOMPARE(b.Requests().mid(b.Requests().size() - 3), (QStringList{IdentifyRequest, RestartRequest, ConfirmRequest}));
    // The active settings are those the module listens at. Writing only changes the stored ones,
    // so station 7 here proves that the restart took place.
    QCOMPARE(b.target.ActiveSettings().Address, std::uint16_t{NewStation});
    QCOMPARE(b.target.ActiveSettings().BaudRate(), long{NewRate});
    // The full path of a run in which both questions get a yes. The restart is waited out before
    // the port is reopened, and the run ends back at Idle.
    QCOMPARE(b.stages, (std::vector<Stage>{Stage::AskingToWrite, Stage::Applying, Stage::AskingToRestart,
                                           Stage::Identifying, Stage::Restarting, Stage::WaitingOutRestart,
                                           Stage::Confirming, Stage::Idle}));
    QVERIFY(!b.workflow.Running());
}

// What goes wrong in a row of eachEnding. Some values set the bench's reopen switches, one adds a
// second module, and the rest make the hook answer or swallow a particular request.
enum class Setup {
    None,
    ReopenFails,
    ReopenKeepsTheOldLine,
    NeighbourAtTheNewStation,
    IdentifyLost,
    RestartRefused,
    StationWriteUncertain,
};

// One row for each way a run can stop short. The restartSent column tells whether the request went
// out on the line, not whether the module obeyed; reopens counts attempts, failed ones included.
void tst_CommissioningWorkflow::eachEnding_data()
{
    QTest::addColumn<int>("groups");
    QTest::addColumn<bool>("writeAgreed");
    QTest::addColumn<bool>("restartAgreed");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("restartSent");
    QTest::addColumn<int>("reopens");

    // The groups travel through the table as an int and are turned back with Groups::fromInt.
    const int reach = static_cast<int>(ReachGroups);
    const int withOffsets = static_cast<int>(ReachGroups | Group::Offsets);
    // The no drops only the reach groups. With no new reach there is nothing to restart for, so
    // the yes in the restart column is never asked for.
    QTest::newRow("declined: the offsets go alone") << withOffsets << false << true << Setup::None << Ending::Applied
                                                    << false << 0;
    QTest::newRow("declined: nothing to write") << reach << false << true << Setup::None << Ending::NothingWritten
                                                << false << 0;
    QTest::newRow("restart declined") << reach << true << false << Setup::None << Ending::RestartDeclined << false
                                      << 0;
    QTest::newRow("port does not reopen") << reach << true << true << Setup::ReopenFails << Ending::ReopenFailed
                                          << true << 1;
    QTest::newRow("reopened at the old settings") << reach << true << true << Setup::ReopenKeepsTheOldLine
                                                  << Ending::NoAnswerAtNewSettings << true << 1;
    // The restart is lost, and the station is another module's.
    QTest::newRow("another module answers") << reach << true << true << Setup::NeighbourAtTheNewStation
                                            << Ending::HardwareNumberDiffers << true << 1;
    QTest::newRow("no hardware number before") << reach << true << true << Setup::IdentifyLost
                                               << Ending::IdentifyFailed << false << 0;
    // The request goes out and is answered with an exception, so the port is left as it is: the
    // module is still at its old settings.
    QTest::newRow("restart refused") << reach << true << true << Setup::RestartRefused << Ending::RestartFailed
                                     << true << 0;
    QTest::newRow("station write not known") << reach << true << true << Setup::StationWriteUncertain
                                             << Ending::SettingsUncertain << false << 0;
}

void tst_CommissioningWorkflow::eachEnding()
{
    QFETCH(int, groups);
    QFETCH(bool, writeAgreed);
    QFETCH(bool, restartAgreed);
    QFETCH(Setup, setup);
    QFETCH(Ending, ending);
    QFETCH(bool, restartSent);
    QFETCH(int, reopens);

    WorkflowBench b;
    b.answerWrite = writeAgreed;
    b.answerRestart = restartAgreed;
    b.reopenWorks = setup != Setup::ReopenFails;
    b.reopenMovesTheLine = setup != Setup::ReopenKeepsTheOldLine;
    ModuleConfiguration configuration = newSettings();
    // The target stores station 7 but never hears its restart, so it stays at station 1 while the
    // neighbour answers at 7. Rate and parity must stay as they are, or the neighbour would not
    // hear the confirming read on the moved line.
    if (setup == Setup::NeighbourAtTheNewStation) {
        // The same line settings: only the station changes.
        configuration.Set({Kind::BaudRate}, static_cast<std::int32_t>(BaudRate));
        configuration.Set({Kind::Parity}, 0);
        b.bench.AddModule(NewStation, NeighbourNumber);
    }
    // Requests matched here never reach the bus; the others fall through to none and are answered
    // by the modules.
    b.hook = [setup](const QString &request) -> std::optional<ByteArray> {
        if (setup == Setup::NeighbourAtTheNewStation && request == RestartRequest)
            return ByteArray{};
        if (setup == Setup::IdentifyLost && request == IdentifyRequest)
            return ByteArray{};
        // 0x86 is function 0x06 with the Modbus error bit 0x80 set, the form of a refused write.
        if (setup == Setup::RestartRefused && request == RestartRequest)
            return frame(QStringLiteral("01 86 02")); // exception 02
        // The station write's answer is not its echo, and its read-back is
        // lost: whether the module took 7 is not known.
        if (setup == Setup::StationWriteUncertain && request == QStringLiteral("01 06 00 1E 00 07"))
            return frame(QStringLiteral("01 06 00 1E 00 08"));
        if (setup == Setup::StationWriteUncertain && request == QStringLiteral("01 03 00 1E 00 01"))
            return ByteArray{};
        return std::nullopt;
    };
    QVERIFY(b.Run(Groups::fromInt(groups), configuration));
    QCOMPARE(b.outcome->End, ending);
    QCOMPARE(b.Requests().contains(RestartRequest), restartSent);
    // A refused restart was on the line but counts as not sent in the outcome, since the module
    // did not restart.
    QCOMPARE(b.outcome->RestartSent, restartSent && setup != Setup::RestartRefused);
    QCOMPARE(static_cast<int>(b.reopened.size()), reopens);
    // Nothing of the station or the line goes without the first yes, and
    // the module moves only when it restarts.
    b.SyncBus();
    // The parity stored is 0 where it was declined or where the configuration itself asks for 0,
    // and 2 in every other row. That includes the uncertain station write: the line settings after
    // it are still written.
    const int parityAfter = setup == Setup::NeighbourAtTheNewStation || !writeAgreed ? 0 : EvenParity;
    QCOMPARE(b.target.Registers().StoredSettings().ParityIndex, std::uint16_t(parityAfter));
    // Both sides are yes or no, so this also checks that the module did not move when it should
    // not have. After a failed reopening no frame follows that would advance the bus, hence the
    // sync above.
    QCOMPARE(b.target.ActiveSettings().Address == NewStation,
             b.outcome->RestartSent && setup != Setup::NeighbourAtTheNewStation);
    QCOMPARE(b.outcome->Results.empty(), ending == Ending::NothingWritten);
    if (ending == Ending::HardwareNumberDiffers) {
        QCOMPARE(b.outcome->HardwareNumber, std::optional<std::int32_t>(HardwareNumber));
        QCOMPARE(b.outcome->HardwareNumberAfter, std::optional<std::int32_t>(NeighbourNumber));
    }
    if (ending == Ending::ReopenFailed)
        QCOMPARE(b.outcome->ReopenError, QStringLiteral("COM1 is gone"));
    // The offsets went whether or not the reach settings were agreed.
    if (groups & static_cast<int>(Group::Offsets))
        QCOMPARE(b.target.Registers().Offset(3), std::int16_t{3});
    QVERIFY(!b.workflow.Running());
}

// A station that does not answer its first value must not cost a full wait for each of the others:
// the rest is given up unsent, yet still reported.
void tst_CommissioningWorkflow::silentStationStopsAfterItsFirstValue()
{
    WorkflowBench b;
    b.hook = [](const QString &) { return std::optional<ByteArray>(ByteArray{}); };
    const std::uint32_t start = b.bench.clock.Now();
    QVERIFY(b.Run(Group::Offsets | Group::InputTypes | ReachGroups));
    const std::uint32_t took = b.bench.clock.Now() - start;
    // The first value's write and read-back, and nothing after them.
    QCOMPARE(b.Requests(), (QStringList{QStringLiteral("01 06 00 DC 00 10"), QStringLiteral("01 03 00 DC 00 01")}));
    // Eight bytes is the length of a single-register write and of its echo.
    const std::chrono::milliseconds wait = b.bench.engine->AnswerWaitTime(8, 8);
    // The read-back follows the silent write once the line has been quiet.
    const auto firstValue = 2 * wait + RequestEngine::QuietBeforeRetry;
    // Two waits and the quiet time are due, and one more wait is allowed as slack. A third request
    // left to time out would pass the limit.
    QVERIFY2(took < static_cast<std::uint32_t>((firstValue + wait).count()), qPrintable(QString::number(took)));
    QVERIFY(b.outcome->StationSilent);
    // The run ends as Applied although nothing was confirmed; StationSilent is what tells it from
    // a good one.
    QCOMPARE(b.outcome->End, Ending::Applied);
    const auto &results = b.outcome->Results;
    // Every field of the chosen groups keeps its place in the results, sent or not.
    QCOMPARE(results.size(), ConfigurationWriter::FieldsOf(Group::Offsets | Group::InputTypes | ReachGroups).size());
    QCOMPARE(results.front().Outcome, Status::NoAnswer);
    // The fields after the first carry its error as the reason why they were not sent.
    for (std::size_t k = 1; k < results.size(); ++k) {
        QCOMPARE(results[k].Outcome, Status::NotSent);
        QCOMPARE(results[k].Error, RequestError::NoAnswer);
    }
    // Nothing was written: no restart is offered.
    QCOMPARE(b.asked.size(), std::size_t{1});
}

// sentAfterCancel counts the requests that still go out once Cancel was called. Only a write needs
// one more, because its read-back tells what the module now holds.
void tst_CommissioningWorkflow::cancelEndsEachStage_data()
{
    QTest::addColumn<Stage>("at");
    QTest::addColumn<int>("sentAfterCancel");
    QTest::addColumn<bool>("restartSent");
    QTest::addColumn<int>("reopens");

    // A request on the line when the cancel comes is answered first; a
    // write's read-back still follows it.
    QTest::newRow("asked to write") << Stage::AskingToWrite << 0 << false << 0;
    QTest::newRow("applying") << Stage::Applying << 1 << false << 0;
    QTest::newRow("asked to restart") << Stage::AskingToRestart << 0 << false << 0;
    QTest::newRow("identifying") << Stage::Identifying << 0 << false << 0;
    QTest::newRow("restarting") << Stage::Restarting << 0 << true << 0;
    QTest::newRow("waiting out the restart") << Stage::WaitingOutRestart << 0 << true << 0;
    // The port was already reopened when the confirming read went out, so this is the one row with
    // a reopening.
    QTest::newRow("confirming") << Stage::Confirming << 0 << true << 1;
}

// Brings a run to the given stage, cancels it there, and checks both the outcome and what the line
// still carries afterwards.
void tst_CommissioningWorkflow::cancelEndsEachStage()
{
    QFETCH(Stage, at);
    QFETCH(int, sentAfterCancel);
    QFETCH(bool, restartSent);
    QFETCH(int, reopens);

    WorkflowBench b;
    // Without an answer the question stays open and the stage lasts; with one, the workflow would
    // be past it before the clock is next looked at.
    if (at == Stage::AskingToWrite)
        b.answerWrite.reset();
    if (at == Stage::AskingToRestart)
        b.answerRestart.reset();
    // How many requests had gone out when the stage last changed. More than that means that the
    // present stage has sent one of its own.
    qsizetype sentAtStage = 0;
    QObject::connect(&b.workflow, &Workflow::StageChanged, &b.workflow,
                     [&](Stage) { sentAtStage = b.bench.backend.fake.Written.size(); });
    // Started directly instead of through Run, which would carry on to the outcome. The count
    // above is connected beforehand so that it sees the first stage too.
    b.workflow.Start(Station, newSettings(), ReachGroups);
    // Cancelled with the stage's first request on the line.
    const bool onTheLine = at == Stage::Applying || at == Stage::Identifying || at == Stage::Restarting
        || at == Stage::Confirming;
    QVERIFY(b.bench.clock.AdvanceUntil(
        [&] {
            return b.workflow.CurrentStage() == at
                && (!onTheLine || static_cast<qsizetype>(b.bench.backend.fake.Written.size()) > sentAtStage);
        },
        Limit));
    // Taken before Cancel, so that a request sent from within the call would be counted as well.
    const qsizetype atCancel = b.bench.backend.fake.Written.size();
    b.workflow.Cancel();
    QVERIFY(b.bench.clock.AdvanceUntil([&] { return b.outcome.has_value(); }, Limit));
    QCOMPARE(b.outcome->End, Ending::Cancelled);
    QCOMPARE(b.outcome->CancelledAt, at);
    QCOMPARE(b.outcome->RestartSent, restartSent);
    QVERIFY(!b.workflow.Running());
    // Nothing more goes out, however long the line is watched.
    b.bench.clock.Advance(std::chrono::seconds(10));
    // Ten virtual seconds have passed since the outcome, so a request left behind on a timer would
    // show here.
    QCOMPARE(static_cast<int>(b.bench.backend.fake.Written.size() - atCancel), sentAfterCancel);
    QCOMPARE(static_cast<int>(b.reopened.size()), reopens);
    QCOMPARE(b.Requests().contains(RestartRequest), restartSent);
}

QTEST_MAIN(tst_CommissioningWorkflow)
#include "tst_commissioningworkflow.moc"
