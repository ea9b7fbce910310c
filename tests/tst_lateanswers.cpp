// Late answers end to end: the test plays a module that answers late on the
// far end of a pseudo-terminal, or behind a serial device server on the
// loopback address, and the channel and request engine read the ten channels
// one after another in real time, as `htx7520-cli get` does. Whatever the
// timing, a value may only be shown under the channel it belongs to.
#include "ccomm.h"
#include "devicefunctions.h"
#include "modulemodel.h"
#include "pcomm.h"
#include "ptypair.h"
#include "requestengine.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace DeviceFunctions;

namespace {

constexpr std::int32_t Rate = 9600;
constexpr std::size_t RequestLength = 8;
constexpr int Channels = 10;
// The command line's poll while it waits for answers.
constexpr std::chrono::milliseconds WaitingPoll{1};
constexpr int Generous = 120000; // ms; the wait ends with the last answer

std::int16_t channelValue(int channel)
{
    return static_cast<std::int16_t>(101 * channel);
}

// The module: answers each request it hears after every one of its delays.
class LateModule : public QObject
{
public:
    explicit LateModule(QList<int> delays)
        : m_delays(std::move(delays))
    {
        for (int channel = 1; channel <= Channels; ++channel)
            m_model.Registers().SetChannelTemperature(channel, channelValue(channel));
    }

    std::function<void(const ByteArray &)> Send;

    void Heard(const ByteArray &bytes)
    {
        m_heard.insert(m_heard.end(), bytes.begin(), bytes.end());
        while (m_heard.size() >= RequestLength) {
            const ByteArray request(m_heard.begin(), m_heard.begin() + RequestLength);
            m_heard.erase(m_heard.begin(), m_heard.begin() + RequestLength);
            ByteArray answer;
            for (const ByteArray &piece : m_model.HandleFrame(request).Pieces)
                answer.insert(answer.end(), piece.begin(), piece.end());
            for (int delay : m_delays)
                QTimer::singleShot(delay, this, [this, answer] { Send(answer); });
        }
    }

private:
    ModuleModel m_model;
    QList<int> m_delays;
    ByteArray m_heard;
};

// The far end of a pseudo-terminal, which the tool sees as port 1.
struct PtyEnd
{
    PtyPair pty;
    std::unique_ptr<QSocketNotifier> notifier;

    int Attach(LateModule &module)
    {
        module.Send = [this](const ByteArray &bytes) { pty.Master().Write(bytes); };
        notifier = std::make_unique<QSocketNotifier>(pty.Master().Fd(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &module,
                         [this, &module] { module.Heard(pty.Master().ReadAvailable()); });
        PComm::RefreshPortMap();
        return 1;
    }
};

// A serial device server on the loopback address, one client.
struct TcpEnd
{
    QTcpServer server;
    QTcpSocket *client = nullptr;

    int Attach(LateModule &module)
    {
        server.listen(QHostAddress::LocalHost);
        module.Send = [this](const ByteArray &bytes) {
            if (client)
                client->write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        };
        QObject::connect(&server, &QTcpServer::newConnection, &module, [this, &module] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, &module, [this, &module] {
                const QByteArray got = client->readAll();
                module.Heard(ByteArray(got.begin(), got.end()));
            });
        });
        return PComm::NamedPort(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()));
    }
};

} // namespace

class tst_LateAnswers : public QObject
{
    Q_OBJECT

private slots:
    void valuesOnlyUnderTheirChannel_data();
    void valuesOnlyUnderTheirChannel();

private:
    std::vector<RequestOutcome> ReadTenChannels(int port);
};

std::vector<RequestOutcome> tst_LateAnswers::ReadTenChannels(int port)
{
    QTimer poll;
    QTimer response;
    cComm comm;
    comm.InitObject(&poll);
    RequestEngine engine(&comm, &response);
    if (comm.OpenComm(port, Rate, 0, 0) != cComm::OpenOk)
        return {};
    poll.setInterval(WaitingPoll);
    std::vector<DeviceRequest> requests;
    for (int channel = 1; channel <= Channels; ++channel)
        requests.push_back({ChannelRead(channel).Id, 1, 0, 0});
    std::unique_ptr<DeviceReply> reply(engine.Submit(requests));
    QSignalSpy finished(reply.get(), &DeviceReply::Finished);
    if (!finished.wait(Generous))
        return {};
    comm.CloseComm();
    return reply->Outcomes();
}

void tst_LateAnswers::valuesOnlyUnderTheirChannel_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<bool>("allAnswered");

    QTest::newRow("serial, 150 ms late") << false << QList<int>{150} << false;
    QTest::newRow("serial, 500 ms late") << false << QList<int>{500} << false;
    QTest::newRow("device server, 200 ms round trip") << true << QList<int>{200} << true;
    QTest::newRow("device server, 900 ms late") << true << QList<int>{900} << false;
}

void tst_LateAnswers::valuesOnlyUnderTheirChannel()
{
    QFETCH(bool, network);
    QFETCH(QList<int>, delays);
    QFETCH(bool, allAnswered);
    LateModule module(delays);
    PtyEnd pty;
    TcpEnd tcp;
    if (!network && !pty.pty.IsOpen())
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: %1").arg(pty.pty.ErrorString())));
    const int port = network ? tcp.Attach(module) : pty.Attach(module);

    const std::vector<RequestOutcome> outcomes = ReadTenChannels(port);
    QCOMPARE(outcomes.size(), std::size_t{Channels});
    int answered = 0;
    for (int channel = 1; channel <= Channels; ++channel) {
        const RequestOutcome &outcome = outcomes[static_cast<std::size_t>(channel - 1)];
        if (!outcome.Ok())
            continue;
        ++answered;
        QCOMPARE(outcome.Value.Readings.at(0)->Tenths, channelValue(channel));
    }
    // A late serial module may still make it now and then on a loaded
    // machine; a device server within its allowance always does.
    if (allAnswered)
        QCOMPARE(answered, Channels);
}

QTEST_MAIN(tst_LateAnswers)
#include "tst_lateanswers.moc"
