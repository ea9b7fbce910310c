// The request engine without a window: a program's requests against the
// module model on the fake serial line, on a virtual clock, so that when an
// answer is taken and when a request gives up is exact.
#include "answercheck.h"
#include "bytearraytesting.h"
#include "enginebench.h"
#include "linetiming.h"
#include "modulelists.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace DeviceFunctions;
using namespace EngineTesting;
using namespace std::chrono_literals;

namespace {

DeviceRequest read(FunctionId function, int channelIndex = 0)
{
    return {function, Station, channelIndex, 0};
}

DeviceRequest write(FunctionId function, std::int32_t value, int channelIndex = 0)
{
    return {function, Station, channelIndex, value};
}

// Bytes that land on the line this long after a request's due time
// (negative: before it).
struct Landing
{
    int FromDueMs = 0;
    QString Hex;
};
using Landings = QList<Landing>;

// The hardware number's answer at station 1, and the bits of a character at
// the bench's 9600 baud, 8N1.
const QString HardwareNumberAnswer = QStringLiteral("01 03 02 35 0B EE D3");
constexpr int BenchBitsPerCharacter = 10;

// Channel k reads 100 k + k tenths: a value shown under another channel is
// seen at once.
std::int16_t channelValue(int channel)
{
    return static_cast<std::int16_t>(101 * channel);
}

void setChannelValues(EngineBench &b)
{
    for (int channel = 1; channel <= 10; ++channel)
        b.module.Registers().SetChannelTemperature(channel, channelValue(channel));
}

// The module answers every request once after each delay (ms after the
// request was written): late, or more than once.
void answerAfter(EngineBench &b, QList<int> delays)
{
    b.backend.fake.OnWrite = [&b, delays](int port, const ByteArray &request) {
        b.writtenAt.push_back(b.clock.Now());
        ByteArray answer;
        for (const ByteArray &piece : b.module.HandleFrame(request).Pieces)
            answer.insert(answer.end(), piece.begin(), piece.end());
        for (int delay : delays)
            b.clock.At(b.clock.Now() + static_cast<std::uint32_t>(delay),
                       [&b, port, answer] { b.backend.fake.QueueRead(port, answer); });
    };
}

bool discardNoted(const QStringList &monitor)
{
    return std::any_of(monitor.begin(), monitor.end(),
                       [](const QString &line) { return line.startsWith(QStringLiteral("(已丢弃")); });
}

} // namespace

Q_DECLARE_METATYPE(DeviceRequest)
Q_DECLARE_METATYPE(Landings)

class tst_RequestEngine : public QObject
{
    Q_OBJECT

private slots:
    void answerTakenAtFirstTickWithItsBytes();
    void listAnsweredInOrder();
    void failures_data();
    void failures();
    void noAnswerAfterTheLinesTime();
    void answerAtItsDueTime_data();
    void answerAtItsDueTime();
    void adapterEchoIsRemoved();
    void programWaitsForWindowRequest();
    void windowRequestWaitsForProgram();
    void portClosedAndCancel();
    void deletedReplyDropsItsRequests();
    void framesKeptOutOfMonitorUnlessFailed();
    void lateAnswersNeverShownUnderAnotherChannel_data();
    void lateAnswersNeverShownUnderAnotherChannel();
    void windowLateAnswerNotTakenForTheNextRequest();
    void bytesWaitingBeforeARequestAreNoAnswer();
    void answerBegunBeforeTheRequestArrivedIsStale();
    void quietLineOnlyBeforeTheSameStation();
};

void tst_RequestEngine::answerTakenAtFirstTickWithItsBytes()
{
    EngineBench b;
    b.module.Registers().SetChannelTemperature(1, 250);
    auto reply = b.Submit({read(FunctionId::ReadChannel1)});
    QSignalSpy finished(reply.get(), &DeviceReply::Finished);
    QVERIFY(finished.isEmpty()); // never from within Submit
    QVERIFY(b.Finish(*reply));
    const RequestOutcome &outcome = reply->Outcomes().at(0);
    QVERIFY2(outcome.Ok(), qPrintable(outcome.ErrorText()));
    QCOMPARE(outcome.Value.Readings.size(), std::size_t{1});
    QCOMPARE(outcome.Value.Readings[0]->Tenths, std::int16_t{250});
    // The seven bytes of the answer land 15 ms after the request; the next
    // poll tick finds them complete: no quiet gap, no response delay.
    QCOMPARE(b.clock.Now() - b.writtenAt.at(0), std::uint32_t{50});
    QCOMPARE(b.monitor, (QStringList{QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02"),
                                     QStringLiteral("接收: \r\n") + Module1::GetHEXString(outcome.Answer)}));
}

void tst_RequestEngine::listAnsweredInOrder()
{
    EngineBench b;
    auto reply = b.Submit({read(FunctionId::ReadHardwareNumber), read(FunctionId::ReadAllChannels),
                           write(FunctionId::WriteOffset, -5, 2), read(FunctionId::ReadOffset, 2),
                           read(FunctionId::ReadInputType, 9), read(FunctionId::ReadBaudIndex)});
    QSignalSpy progress(reply.get(), &DeviceReply::Progress);
    QVERIFY(b.Finish(*reply));
    QCOMPARE(progress.count(), 6);
    const auto &o = reply->Outcomes();
    for (const RequestOutcome &outcome : o)
        QVERIFY2(outcome.Ok(), qPrintable(outcome.ErrorText()));
    QCOMPARE(o[0].Value.Value, std::optional<std::int32_t>(13579));
    QCOMPARE(o[1].Value.Readings.size(), std::size_t{10});
    QCOMPARE(o[3].Value.Value, std::optional<std::int32_t>(-5));
    // Channel 10's default sensor is a T thermocouple, code 20.
    QCOMPARE(o[4].Value.Value, ModuleLists::InputTypePosition(20).value());
    QCOMPARE(o[5].Value.Value, std::optional<std::int32_t>(ModuleLists::Baud9600Index));
    // The offset write goes to station 0.
    QCOMPARE(b.Written().at(2), Module1::GetHEXString(frame(QStringLiteral("00 06 02 FA FF FB"))));
}

void tst_RequestEngine::failures_data()
{
    QTest::addColumn<DeviceRequest>("request");
    QTest::addColumn<ByteArray>("answer");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("exceptionCode");

    const auto error = [](RequestError e) { return static_cast<int>(e); };
    QTest::newRow("exception") << read(FunctionId::ReadChannel1) << frame(QStringLiteral("01 83 02"))
                               << error(RequestError::Exception) << 2;
    QTest::newRow("offset refused") << write(FunctionId::WriteOffset, 200) << frame(QStringLiteral("01 86 03"))
                                    << error(RequestError::Exception) << 3;
    QTest::newRow("wrong echo") << write(FunctionId::WriteBaudIndex, 6) << frame(QStringLiteral("01 06 00 1F 00 05"))
                                << error(RequestError::InvalidAnswer) << 0;
    QTest::newRow("wrong byte count") << read(FunctionId::ReadAllChannels)
                                      << frame(QStringLiteral("01 03 02 00 FA")) << error(RequestError::InvalidAnswer)
                                      << 0;
    QTest::newRow("count byte lies") << read(FunctionId::ReadChannel2) << frame(QStringLiteral("01 03 04 00 FA"))
                                     << error(RequestError::InvalidAnswer) << 0;
    QTest::newRow("other station") << read(FunctionId::ReadChannel1) << frame(QStringLiteral("02 03 02 00 FA"))
                                   << error(RequestError::InvalidAnswer) << 0;
    QTest::newRow("other function") << read(FunctionId::ReadChannel1) << frame(QStringLiteral("01 06 00 1E 00 05"))
                                    << error(RequestError::InvalidAnswer) << 0;
    QTest::newRow("bad CRC") << read(FunctionId::ReadChannel1) << bytes(QStringLiteral("01 03 02 00 FA 38 08"))
                             << error(RequestError::InvalidAnswer) << 0;
}

void tst_RequestEngine::failures()
{
    QFETCH(DeviceRequest, request);
    QFETCH(ByteArray, answer);
    QFETCH(int, error);
    QFETCH(int, exceptionCode);
    EngineBench b;
    b.line = Line::Fixed;
    b.fixedAnswer = answer;
    auto reply = b.Submit({request});
    QVERIFY(b.Finish(*reply));
    const RequestOutcome &outcome = reply->Outcomes().at(0);
    QCOMPARE(static_cast<int>(outcome.Error), error);
    QCOMPARE(int(outcome.ExceptionCode), exceptionCode);
    QVERIFY(!outcome.Value.Value && outcome.Value.Readings.empty());
    // What came is logged, and why it was not taken follows it.
    QVERIFY(!b.monitor.last().isEmpty());
    QCOMPARE(b.monitor.last(), outcome.Error == RequestError::Exception
                                   ? QStringLiteral("模块拒绝: ") + AnswerCheck::ExceptionMeaning(outcome.ExceptionCode)
                                   : outcome.Detail);
}

void tst_RequestEngine::noAnswerAfterTheLinesTime()
{
    EngineBench b;
    b.line = Line::Silent;
    // The second goes to another station: one to the same station would
    // first wait for a quiet line.
    auto reply = b.Submit({read(FunctionId::ReadAllChannels), {FunctionId::ReadHardwareNumber, Station + 1, 0, 0}});
    QVERIFY(b.Finish(*reply));
    QCOMPARE(reply->Outcomes().at(0).Error, RequestError::NoAnswer);
    QCOMPARE(reply->Outcomes().at(1).Error, RequestError::NoAnswer);
    // Each waited what the line needs at 9600 baud for its request and its
    // longest answer, not a fixed second; the next followed at once.
    const auto waited = b.writtenAt.at(1) - b.writtenAt.at(0);
    QCOMPARE(waited, static_cast<std::uint32_t>(b.engine->AnswerWaitTime(8, 25).count()));
    QVERIFY(waited < 1000);
    QVERIFY(b.monitor.contains(QStringLiteral("无应答: 模块在 %1 ms 内没有应答").arg(waited)));
}

void tst_RequestEngine::answerAtItsDueTime_data()
{
    QTest::addColumn<Landings>("landings");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("atDueTime");

    const auto error = [](RequestError e) { return static_cast<int>(e); };
    QTest::newRow("silent") << Landings{} << error(RequestError::NoAnswer) << true;
    // The poll has not read it yet; the engine reads the port itself.
    QTest::newRow("in between two poll ticks") << Landings{{-5, HardwareNumberAnswer}} << error(RequestError::None)
                                               << true;
    // A module late within its turnaround: the answer is waited for.
    QTest::newRow("under way") << Landings{{-2, QStringLiteral("01 03 02")}, {30, QStringLiteral("35 0B EE D3")}}
                               << error(RequestError::None) << false;
    QTest::newRow("noise under way") << Landings{{-2, QStringLiteral("FF 00")}} << error(RequestError::InvalidAnswer)
                                     << false;
}

// A silent station costs the line's time and the module's turnaround
// allowance: no poll tick and no quiet gap more. What is in the port at the
// request's due time is read then; an answer under way is given its time.
void tst_RequestEngine::answerAtItsDueTime()
{
    QFETCH(Landings, landings);
    QFETCH(int, error);
    QFETCH(bool, atDueTime);
    EngineBench b;
    const auto due = static_cast<int>(b.engine->AnswerWaitTime(8, 7).count());
    b.backend.fake.OnWrite = [&b, &landings, due](int port, const ByteArray &) {
        b.writtenAt.push_back(b.clock.Now());
        for (const Landing &landing : landings) {
            const ByteArray landed = bytes(landing.Hex);
            b.clock.At(b.clock.Now() + static_cast<std::uint32_t>(due + landing.FromDueMs),
                       [&b, port, landed] { b.backend.fake.QueueRead(port, landed); });
        }
    };
    auto reply = b.Submit({read(FunctionId::ReadHardwareNumber)});
    std::uint32_t finishedAt = 0;
    connect(reply.get(), &DeviceReply::Finished, reply.get(), [&] { finishedAt = b.clock.Now(); });
    QVERIFY(b.Finish(*reply));

    QCOMPARE(static_cast<int>(reply->Outcomes().at(0).Error), error);
    const auto taken = static_cast<int>(finishedAt - b.writtenAt.at(0));
    if (atDueTime)
        QCOMPARE(taken, due);
    else
        QVERIFY2(taken > due, qPrintable(QString::number(taken)));
    const auto lineAndTurnaround = LineTiming::LineTime(8 + 7, BaudRate, BenchBitsPerCharacter)
        + LineTiming::TurnaroundAllowance(BaudRate, BenchBitsPerCharacter);
    QVERIFY2(due < (lineAndTurnaround + cComm::PollInterval).count(), qPrintable(QString::number(due)));
}

void tst_RequestEngine::adapterEchoIsRemoved()
{
    EngineBench b;
    b.line = Line::EchoThenModule;
    auto reply = b.Submit({read(FunctionId::ReadHardwareNumber), write(FunctionId::WriteParity, 2)});
    QVERIFY(b.Finish(*reply));
    QCOMPARE(reply->Outcomes().at(0).Value.Value, std::optional<std::int32_t>(13579));
    QVERIFY(reply->Outcomes().at(1).Ok());
    QCOMPARE(reply->Outcomes().at(1).Answer, frame(QStringLiteral("01 06 00 23 00 02")));
}

void tst_RequestEngine::programWaitsForWindowRequest()
{
    EngineBench b;
    // Frames on the line when the window's answer was shown, and when.
    std::vector<std::pair<qsizetype, std::uint32_t>> answered;
    QObject::connect(b.engine.get(), &RequestEngine::Answered, b.engine.get(),
                     [&b, &answered](const DeviceFunction &, const DecodedAnswer &) {
                         answered.emplace_back(b.Written().size(), b.clock.Now());
                     });
    QCOMPARE(b.engine->SendCommand(read(FunctionId::ReadChannel1)), RequestEngine::SendResult::Sent);
    auto reply = b.Submit({read(FunctionId::ReadHardwareNumber)});
    QVERIFY(b.Finish(*reply));
    QVERIFY(reply->Outcomes().at(0).Ok());
    // Nothing else went out until the window's answer had been handled after
    // its delay; then the program's request followed at once.
    QCOMPARE(answered.size(), std::size_t{1});
    QCOMPARE(answered[0].first, qsizetype{1});
    QCOMPARE(b.writtenAt.at(1), answered[0].second);
    // Delivered 15 ms after the request, found by the tick at 50 ms, ended by
    // the quiet gap at 200 ms, handled after the 300 ms delay.
    QCOMPARE(answered[0].second - b.writtenAt.at(0), std::uint32_t{500});
}

void tst_RequestEngine::windowRequestWaitsForProgram()
{
    EngineBench b;
    std::vector<std::int32_t> answered;
    QObject::connect(b.engine.get(), &RequestEngine::Answered, b.engine.get(),
                     [&answered](const DeviceFunction &, const DecodedAnswer &answer) {
                         answered.push_back(answer.Value.value_or(-1));
                     });
    auto reply = b.Submit({read(FunctionId::ReadAllChannels)});
    QCoreApplication::sendPostedEvents();
    QCOMPARE(b.Written().size(), 1);
    QCOMPARE(b.engine->SendCommand(read(FunctionId::ReadHardwareNumber)), RequestEngine::SendResult::Waiting);
    QCOMPARE(b.Written().size(), 1);
    QVERIFY(b.clock.AdvanceUntil([&] { return !answered.empty(); }, Limit));
    QVERIFY(reply->IsFinished() && reply->Outcomes().at(0).Ok());
    QCOMPARE(b.Written().size(), 2);
    // The window's request went out when the program's answer was taken, and
    // its own answer was decoded under its own kind.
    QCOMPARE(b.writtenAt.at(1), b.writtenAt.at(0) + 50);
    QCOMPARE(answered, std::vector<std::int32_t>{13579});
}

void tst_RequestEngine::portClosedAndCancel()
{
    EngineBench b;
    b.line = Line::Silent;
    auto first = b.Submit({read(FunctionId::ReadChannel1), read(FunctionId::ReadChannel2)});
    // Another station: the silent one's would first wait for a quiet line.
    auto second = b.Submit({{FunctionId::ReadChannel3, Station + 1, 0, 0}});
    QCoreApplication::sendPostedEvents();
    first->Cancel();
    // The request on the line finishes; the rest of the list is cancelled.
    QVERIFY(b.Finish(*first));
    QCOMPARE(first->Outcomes().at(0).Error, RequestError::NoAnswer);
    QCOMPARE(first->Outcomes().at(1).Error, RequestError::Cancelled);
    b.comm.CloseComm();
    b.engine->AbandonAll(RequestError::PortClosed);
    QVERIFY(second->IsFinished());
    QCOMPARE(second->Outcomes().at(0).Error, RequestError::PortClosed);
    auto late = b.Submit({read(FunctionId::ReadChannel4)});
    QVERIFY(b.Finish(*late));
    QCOMPARE(late->Outcomes().at(0).Error, RequestError::PortClosed);
    QCOMPARE(b.Written().size(), 2);
}

void tst_RequestEngine::deletedReplyDropsItsRequests()
{
    EngineBench b;
    auto dropped = b.Submit({read(FunctionId::ReadChannel1), read(FunctionId::ReadChannel2)});
    auto kept = b.Submit({read(FunctionId::ReadChannel3)});
    dropped.reset();
    QVERIFY(b.Finish(*kept));
    QVERIFY(kept->Outcomes().at(0).Ok());
    QCOMPARE(b.Written(), QStringList{Module1::GetHEXString(frame(QStringLiteral("01 03 00 2A 00 01")))});
}

void tst_RequestEngine::framesKeptOutOfMonitorUnlessFailed()
{
    EngineBench b;
    auto quiet = b.Submit({read(FunctionId::ReadAllChannels)});
    quiet->SetFramesLogged(false);
    QVERIFY(b.Finish(*quiet));
    QVERIFY(quiet->Outcomes().at(0).Ok());
    QVERIFY2(b.monitor.isEmpty(), qPrintable(b.monitor.join(u'|')));

    b.line = Line::Fixed;
    b.fixedAnswer = frame(QStringLiteral("01 83 02"));
    auto refused = b.Submit({read(FunctionId::ReadColdJunction)});
    refused->SetFramesLogged(false);
    QVERIFY(b.Finish(*refused));
    QCOMPARE(b.monitor,
             (QStringList{QStringLiteral("发送: \r\n") + b.Written().last(),
                          QStringLiteral("接收: \r\n") + Module1::GetHEXString(b.fixedAnswer),
                          QStringLiteral("模块拒绝: ") + AnswerCheck::ExceptionMeaning(2)}));

    b.monitor.clear();
    b.line = Line::Silent;
    auto silent = b.Submit({read(FunctionId::ReadColdJunction)});
    silent->SetFramesLogged(false);
    QVERIFY(b.Finish(*silent));
    QCOMPARE(b.monitor.size(), 2);
    QVERIFY(b.monitor.at(0).startsWith(QStringLiteral("发送: ")));
    QVERIFY(b.monitor.at(1).startsWith(QStringLiteral("无应答: ")));
}

void tst_RequestEngine::lateAnswersNeverShownUnderAnotherChannel_data()
{
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<int>("allowanceMs");
    QTest::addColumn<bool>("allAnswered");

    QTest::newRow("150 ms late") << QList<int>{150} << 0 << false;
    QTest::newRow("300 ms late") << QList<int>{300} << 0 << false;
    QTest::newRow("500 ms late") << QList<int>{500} << 0 << false;
    QTest::newRow("device server, 200 ms, its allowance")
        << QList<int>{200} << int(NetworkAddress::DefaultAllowance.count()) << true;
    QTest::newRow("device server, 500 ms, beyond its allowance")
        << QList<int>{500} << int(NetworkAddress::DefaultAllowance.count()) << false;
}

// Ten channels read one after another, as `get offset` reads: whatever the
// module's timing, a value is shown only under the channel it belongs to.
void tst_RequestEngine::lateAnswersNeverShownUnderAnotherChannel()
{
    QFETCH(QList<int>, delays);
    QFETCH(int, allowanceMs);
    QFETCH(bool, allAnswered);
    EngineBench b;
    setChannelValues(b);
    answerAfter(b, delays);
    b.comm.SetNetworkAllowance(std::chrono::milliseconds{allowanceMs});
    std::vector<DeviceRequest> requests;
    for (int channel = 1; channel <= 10; ++channel)
        requests.push_back(read(ChannelRead(channel).Id));
    auto reply = b.Submit(requests);
    QVERIFY(b.Finish(*reply));
    int answered = 0;
    for (int channel = 1; channel <= 10; ++channel) {
        const RequestOutcome &outcome = reply->Outcomes().at(static_cast<std::size_t>(channel - 1));
        if (!outcome.Ok())
            continue;
        ++answered;
        QCOMPARE(outcome.Value.Readings.at(0)->Tenths, channelValue(channel));
    }
    QCOMPARE(answered == 10, allAnswered);
    // A late answer is thrown away where it lands, with its bytes shown.
    QCOMPARE(discardNoted(b.monitor), !allAnswered);
}

// The window gave up on channel 4; its answer comes while channel 8 is asked.
void tst_RequestEngine::windowLateAnswerNotTakenForTheNextRequest()
{
    EngineBench b;
    setChannelValues(b);
    std::vector<std::pair<FunctionId, std::int16_t>> shown;
    QObject::connect(b.engine.get(), &RequestEngine::Answered, b.engine.get(),
                     [&shown](const DeviceFunction &function, const DecodedAnswer &answer) {
                         shown.emplace_back(function.Id, answer.Readings.at(0)->Tenths);
                     });
    QSignalSpy notAnswered(b.engine.get(), &RequestEngine::NotAnswered);
    answerAfter(b, {800});
    b.engine->SendCommand(read(FunctionId::ReadChannel4));
    QVERIFY(b.clock.AdvanceUntil([&] { return !notAnswered.isEmpty(); }, Limit));
    answerAfter(b, {5});
    b.engine->SendCommand(read(FunctionId::ReadChannel8));
    QVERIFY(b.clock.AdvanceUntil([&] { return !shown.empty(); }, Limit));
    b.clock.Advance(std::chrono::seconds{2});
    QCOMPARE(shown, (std::vector<std::pair<FunctionId, std::int16_t>>{{FunctionId::ReadChannel8, channelValue(8)}}));
    QVERIFY(discardNoted(b.monitor));
    // Channel 8 went out once the line had been quiet after the late answer.
    QVERIFY(b.writtenAt.at(1) >= b.writtenAt.at(0) + 800 + RequestEngine::QuietBeforeRetry.count());
}

// A stale answer left on the line by an interrupted run, a silent module.
void tst_RequestEngine::bytesWaitingBeforeARequestAreNoAnswer()
{
    EngineBench b;
    b.line = Line::Silent;
    const ByteArray stale = frame(QStringLiteral("01 03 02 FF F3"));
    b.backend.fake.QueueRead(Port, stale);
    auto reply = b.Submit({read(FunctionId::ReadOffset, 3)});
    QVERIFY(b.Finish(*reply));
    QCOMPARE(reply->Outcomes().at(0).Error, RequestError::NoAnswer);
    QCOMPARE(b.monitor.at(0), QStringLiteral("(已丢弃线路上不属于任何请求的字节 %1)").arg(Module1::GetHEXString(stale)));
    QVERIFY(b.monitor.at(1).startsWith(QStringLiteral("发送: ")));

    // Bytes that land while nothing is asked are never shown as an answer.
    QSignalSpy answered(b.engine.get(), &RequestEngine::Answered);
    b.backend.fake.QueueRead(Port, stale);
    b.clock.Advance(std::chrono::seconds{1});
    QVERIFY(answered.isEmpty());
    QVERIFY(b.monitor.last().contains(Module1::GetHEXString(stale)));
}

// An answer under way when the request goes out (another module's, a late
// one) is found on the first poll after the request, sooner than the request
// could have reached the module.
void tst_RequestEngine::answerBegunBeforeTheRequestArrivedIsStale()
{
    EngineBench b;
    setChannelValues(b);
    QVERIFY(b.engine->AnswerWaitTime(8, 7).count() > 0);
    // The poll runs every 50 ms from the port's opening: 5 ms before the next.
    b.clock.Advance(std::chrono::milliseconds{45});
    const ByteArray channel8 = frame(QStringLiteral("01 03 02 03 28"));
    b.backend.fake.OnWrite = [&b, channel8](int port, const ByteArray &request) {
        b.writtenAt.push_back(b.clock.Now());
        b.clock.At(b.clock.Now() + 1, [&b, port, channel8] { b.backend.fake.QueueRead(port, channel8); });
        ByteArray answer = b.module.HandleFrame(request).Pieces.front();
        b.clock.At(b.clock.Now() + 20, [&b, port, answer] { b.backend.fake.QueueRead(port, answer); });
    };
    auto reply = b.Submit({read(FunctionId::ReadChannel4)});
    QVERIFY(b.Finish(*reply));
    const RequestOutcome &outcome = reply->Outcomes().at(0);
    QVERIFY2(outcome.Ok(), qPrintable(outcome.ErrorText()));
    QCOMPARE(outcome.Value.Readings.at(0)->Tenths, channelValue(4));
    QVERIFY(b.monitor.contains(QStringLiteral("(已丢弃在请求到达模块之前就开始的应答 %1)")
                                   .arg(Module1::GetHEXString(channel8))));
}

// After station 5 is silent, station 1 is asked at once (a late answer of 5
// fails its station check); station 5 again only once the line was quiet.
void tst_RequestEngine::quietLineOnlyBeforeTheSameStation()
{
    EngineBench b;
    b.line = Line::Bus;
    b.AddModule(1, 1111);
    const auto at = [](std::int32_t station) { return DeviceRequest{FunctionId::ReadHardwareNumber, station, 0, 0}; };
    auto reply = b.Submit({at(5), at(1), at(5)});
    QVERIFY(b.Finish(*reply));
    QCOMPARE(reply->Outcomes().at(1).Value.Value, std::optional<std::int32_t>(1111));
    const auto due = static_cast<std::uint32_t>(b.engine->AnswerWaitTime(8, 7).count());
    QCOMPARE(b.writtenAt.at(1) - b.writtenAt.at(0), due);
    QCOMPARE(b.writtenAt.at(2) - b.writtenAt.at(0), due + RequestEngine::QuietBeforeRetry.count());
}

QTEST_MAIN(tst_RequestEngine)
#include "tst_requestengine.moc"
