#include "modbustcpend.h"

#include "framecodec.h"
#include "mbapframe.h"

#include <utility>

namespace {

// More than any RTU answer: what the gateway's line brings beyond it (a
// flood) is not kept.
constexpr std::size_t MaxAnswerBytes = 512;

} // namespace

ModbusTcpEnd::ModbusTcpEnd(std::uint16_t port, long baudRate, char parity, QObject *parent)
    : LineEnd(parent)
    , m_tcp(port, baudRate, parity)
{
    m_silence.setSingleShot(true);
    m_silence.setInterval(AnswerSilence);
    connect(&m_silence, &QTimer::timeout, this, &ModbusTcpEnd::AnswerEnded);
    connect(&m_tcp, &LineEnd::Received, this, &ModbusTcpEnd::TakeRequests);
    connect(&m_tcp, &LineEnd::Gone, this, [this] {
        Forget();
        emit Gone();
    });
    connect(&m_tcp, &LineEnd::Event, this, &LineEnd::Event);
}

bool ModbusTcpEnd::Open(QString &error)
{
    return m_tcp.Open(error);
}

void ModbusTcpEnd::Close()
{
    Forget();
    m_tcp.Close();
}

QString ModbusTcpEnd::Device() const
{
    QString device = m_tcp.Device();
    return device.replace(QStringLiteral("tcp://"), QStringLiteral("modbus-tcp://"));
}

// Each whole ADU goes on the line as one RTU frame. A header that is wrong
// leaves the rest of the stream unreadable: it is dropped, as a gateway
// drops what it cannot parse.
void ModbusTcpEnd::TakeRequests(const ByteArray &bytes)
{
    m_requests.insert(m_requests.end(), bytes.begin(), bytes.end());
    for (;;) {
        const MbapFrame::Header header = MbapFrame::Peek(m_requests);
        if (header.State == MbapFrame::Status::Incomplete)
            return;
        if (header.State != MbapFrame::Status::Complete) {
            emit Event(QStringLiteral("(bad MBAP header dropped: %1)").arg(Module1::GetHEXString(m_requests)));
            m_requests.clear();
            return;
        }
        m_transaction = header.Transaction;
        const ByteArray frame = MbapFrame::ToRtu(m_requests, header);
        m_requests.erase(m_requests.begin(), m_requests.begin() + static_cast<std::ptrdiff_t>(header.Length));
        m_answer.clear();
        emit Received(frame);
    }
}

qint64 ModbusTcpEnd::Write(const std::uint8_t *data, std::size_t size)
{
    if (m_answer.size() + size <= MaxAnswerBytes)
        m_answer.insert(m_answer.end(), data, data + size);
    m_silence.start();
    return static_cast<qint64>(size);
}

void ModbusTcpEnd::AnswerEnded()
{
    const ByteArray answer = std::exchange(m_answer, {});
    if (!Module1::CheckCRC(answer, static_cast<std::int16_t>(answer.size()))) {
        emit Event(QStringLiteral("(answer dropped by the gateway: bad CRC or noise)"));
        return;
    }
    const ByteArray adu = MbapFrame::FromRtu(answer, m_transaction);
    m_tcp.Write(adu.data(), adu.size());
}

void ModbusTcpEnd::Forget()
{
    m_silence.stop();
    m_requests.clear();
    m_answer.clear();
}
