// A module's configuration carried from one htx7520-sim to another on the
// real serial layer, over the module link the window holds:
// read the first, keep it as a profile file, load it, apply every group to
// the second, restart the second, open the port at its new settings and read
// it back.
#include "configurationreader.h"
#include "configurationwriter.h"
#include "devicereply.h"
#include "modulelink.h"
#include "profilefile.h"
#include "requestengine.h"
#include "simulatorprocess.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using namespace DeviceFunctions;

namespace {

constexpr int ReplyTimeoutMs = 60000;
// The module is deaf for a second while it restarts.
constexpr auto RestartLimit = 10s;
constexpr int FirstPort = 1;
constexpr int SecondPort = 2;
constexpr int Channels = ConfigurationField::ChannelCount;

// The first module: nothing as the factory set it.
constexpr std::int32_t FirstStation = 7;
constexpr std::int32_t FirstRate = 19200;
constexpr int FirstRateIndex = 6; // in the module's list of rates
constexpr int TwoStopBits = 1;    // the channel's index: 1 or 2 stop bits
constexpr int ModuleTwoStopBits = 2; // the module's: 1, 1.5 or 2
constexpr int EvenParity = 2;     // the channel's and the module's
constexpr std::array<std::int32_t, Channels> OffsetTenths{-128, 127, -15, 0, 3, -1, 99, -100, 12, 7};
constexpr std::array<std::int32_t, Channels> InputTypeCodes{16, 0, 1, 23, 10, 5, 17, 20, 8, 2};
// The second: the factory's station and line settings.
constexpr std::int32_t FactoryStation = 1;
constexpr std::int32_t FactoryRate = 9600;

// The module link, as the window holds it.
class SerialLine
{
public:
    SerialLine()
    {
        // The port map is taken when the ports are listed.
        m_Link.ListPorts();
    }

    bool Open(int port, std::int32_t rate, int stopBits, int parity)
    {
        return m_Link.Open({port, rate, stopBits, parity});
    }

    void Close() { m_Link.Close(); }

    std::vector<RequestOutcome> Run(std::vector<DeviceRequest> requests)
    {
        std::unique_ptr<DeviceReply> reply(engine->Submit(std::move(requests)));
        if (!QTest::qWaitFor([&] { return reply->IsFinished(); }, ReplyTimeoutMs))
            return {};
        return reply->Outcomes();
    }

private:
    ModuleLink m_Link;

public:
    // After the link it belongs to.
    QPointer<RequestEngine> engine{m_Link.Engine()};
};

ModuleConfiguration read(SerialLine &line, std::int32_t station)
{
    ConfigurationReader reader(line.engine.get());
    QSignalSpy finished(&reader, &ConfigurationReader::Finished);
    reader.Start(station);
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, ReplyTimeoutMs))
        qWarning("the reader did not finish");
    return reader.Configuration();
}

// The signed registers of the last answer the simulator logged (--verbose)
// to a request.
QList<int> wordsAnsweredTo(const QByteArray &log, const QString &request)
{
    static const QRegularExpression frame(QStringLiteral("^htx7520-sim: (in|out) +([0-9A-F ]+?)\\s*(\\(.*\\))?$"),
                                          QRegularExpression::MultilineOption);
    constexpr int FirstWord = 3;
    constexpr int CrcBytes = 2;
    constexpr int BitsPerByte = 8;
    constexpr int WordRange = 0x10000;
    constexpr int SignBit = 0x8000;
    QList<int> words;
    bool answering = false;
    for (auto it = frame.globalMatch(QString::fromLocal8Bit(log)); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(1) == QLatin1String("in")) {
            answering = match.captured(2).startsWith(request);
            continue;
        }
        if (!answering)
            continue;
        const QStringList bytes = match.captured(2).split(u' ', Qt::SkipEmptyParts);
        words.clear();
        for (int k = FirstWord; k + 1 < bytes.size() - CrcBytes; k += 2) {
            const int raw = bytes[k].toInt(nullptr, 16) << BitsPerByte | bytes[k + 1].toInt(nullptr, 16);
            words << (raw >= SignBit ? raw - WordRange : raw);
        }
    }
    return words;
}

QString missingFields(const ModuleConfiguration &c)
{
    QStringList missing;
    for (const ConfigurationField &field : ConfigurationField::All()) {
        if (!c.At(field).Present())
            missing << field.Name() + u' ' + c.At(field).MissingText();
    }
    return missing.join(QStringLiteral("; "));
}

} // namespace

class tst_ProfileEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("HTX7520_PORTS"); }
    void profileCarriesAModuleToAnother();
};

void tst_ProfileEndToEnd::profileCarriesAModuleToAnother()
{
    SimulatorProcess first;
    SimulatorProcess second;
    QVERIFY(first.Start({QStringLiteral("--address"), QString::number(FirstStation), QStringLiteral("--baud"),
                         QString::number(FirstRate), QStringLiteral("--stop"), QStringLiteral("2"),
                         QStringLiteral("--parity"), QStringLiteral("even")}));
    QVERIFY(second.Start({QStringLiteral("--verbose")}));
    // COM1 and COM2.
    qputenv("HTX7520_PORTS", (first.device + u',' + second.device).toLocal8Bit());
    SerialLine line;

    // The first module's channels get their own types and offsets.
    QVERIFY(line.Open(FirstPort, FirstRate, TwoStopBits, EvenParity));
    std::vector<DeviceRequest> setUp;
    for (int k = 0; k < Channels; ++k) {
        setUp.push_back({FunctionId::WriteInputType, FirstStation, k, InputTypeCodes[k]});
        setUp.push_back({FunctionId::WriteOffset, FirstStation, k, OffsetTenths[k]});
    }
    for (const RequestOutcome &outcome : line.Run(setUp))
        QVERIFY2(outcome.Ok(), qPrintable(outcome.ErrorText()));
    const ModuleConfiguration original = read(line, FirstStation);
    QVERIFY2(missingFields(original).isEmpty(), qPrintable(missingFields(original)));
    QCOMPARE(original.StationAddress().Value, std::optional<std::int32_t>(FirstStation));
    QCOMPARE(original.BaudRate().Value, std::optional<std::int32_t>(FirstRate));
    QCOMPARE(original.Offset(3).Value, std::optional<std::int32_t>(OffsetTenths[2]));
    QCOMPARE(original.InputType(1).Value, std::optional<std::int32_t>(InputTypeCodes[0]));
    line.Close();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("first.json"));
    QString error;
    QVERIFY2(ProfileFile::Save(path, original, &error), qPrintable(error));
    const auto profile = ProfileFile::Load(path, &error);
    QVERIFY2(profile, qPrintable(error));

    QVERIFY(line.Open(SecondPort, FactoryRate, 0, 0));
    ConfigurationWriter writer(line.engine.get());
    QSignalSpy applied(&writer, &ConfigurationWriter::Finished);
    writer.Start(FactoryStation, *profile, ConfigurationWriter::AllGroups);
    QVERIFY(QTest::qWaitFor([&] { return !applied.isEmpty(); }, ReplyTimeoutMs));
    QCOMPARE(writer.Results().size(), ConfigurationWriter::FieldsOf(ConfigurationWriter::AllGroups).size());
    for (const FieldWriteResult &result : writer.Results())
        QVERIFY2(result.Confirmed(), qPrintable(result.Field.Name() + u' ' + result.Text()));
    const auto restarted = line.Run({{FunctionId::Restart, FactoryStation, 0, 0}});
    QVERIFY(!restarted.empty() && restarted.front().Ok());
    line.Close();

    // At its new settings the second module answers once it is back.
    QVERIFY(line.Open(SecondPort, FirstRate, TwoStopBits, EvenParity));
    const auto back = std::chrono::steady_clock::now() + RestartLimit;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < back) {
        const auto outcomes = line.Run({{FunctionId::ReadStationAddress, FirstStation, 0, 0}});
        answered = !outcomes.empty() && outcomes.front().Ok();
    }
    QVERIFY(answered);
    const ModuleConfiguration copy = read(line, FirstStation);
    for (const ConfigurationField &field : ConfigurationField::All()) {
        if (field.Type() != ConfigurationField::Kind::HardwareNumber)
            QVERIFY2(copy.At(field).Value == original.At(field).Value,
                     qPrintable(field.Name() + u' ' + copy.At(field).MissingText()));
    }
    // The second module's own answers to those reads, worked out here from
    // its log without the tool's decoding.
    const QList<int> settings = wordsAnsweredTo(second.err, QStringLiteral("07 03 00 1E 00 06"));
    // Station address, baud index, cold junction, hardware number, stop-bits
    // index, parity index.
    QCOMPARE(settings.size(), 6);
    QCOMPARE(settings.at(0), FirstStation);
    QCOMPARE(settings.at(1), FirstRateIndex);
    QCOMPARE(settings.at(4), ModuleTwoStopBits);
    QCOMPARE(settings.at(5), EvenParity);
    const QList<int> types = wordsAnsweredTo(second.err, QStringLiteral("07 03 00 DC 00 0A"));
    const QList<int> offsets = wordsAnsweredTo(second.err, QStringLiteral("07 03 02 F8 00 0A"));
    QCOMPARE(types.size(), Channels);
    QCOMPARE(offsets.size(), Channels);
    for (int k = 0; k < Channels; ++k) {
        QCOMPARE(types.at(k), InputTypeCodes[k]);
        QCOMPARE(offsets.at(k), OffsetTenths[k]);
    }
}

QTEST_MAIN(tst_ProfileEndToEnd)
#include "tst_profileendtoend.moc"
