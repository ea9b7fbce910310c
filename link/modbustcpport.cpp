#include "modbustcpport.h"

#include "mbapframe.h"

#include <algorithm>
#include <array>

namespace {

// What one look at the connection takes at a time.
constexpr int ChunkBytes = 512;

bool startsWith(const ByteArray &bytes, std::size_t from, const ByteArray &prefix)
{
    return !prefix.empty() && bytes.size() - from >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
}

} // namespace

ModbusTcpPort::ModbusTcpPort(const NetworkAddress &address)
    : TcpPort(address)
{
}

bool ModbusTcpPort::Lost()
{
    return TcpPort::Lost() && m_answers.empty();
}

qint64 ModbusTcpPort::Read(std::uint8_t *buffer, int max)
{
    TakeIn();
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(max, 0)), m_answers.size());
    std::copy_n(m_answers.begin(), n, buffer);
    m_answers.erase(m_answers.begin(), m_answers.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<qint64>(n);
}

// The raw port bounds what it holds; each chunk is split into ADUs before
// the next is taken, so the stream never holds more than one ADU's start.
// One call takes at most what the raw port holds: a gateway that floods the
// connection must not keep the caller here for as long as the flood lasts.
void ModbusTcpPort::TakeIn()
{
    std::array<std::uint8_t, ChunkBytes> chunk{};
    for (qint64 taken = 0; taken < HeldBytes;) {
        const qint64 n = TcpPort::Read(chunk.data(), ChunkBytes);
        if (n <= 0)
            return;
        taken += n;
        m_stream.insert(m_stream.end(), chunk.begin(), chunk.begin() + n);
        while (SplitAdus()) {
        }
    }
}

// True when an ADU (or a header that is wrong) left the stream.
bool ModbusTcpPort::SplitAdus()
{
    const MbapFrame::Header header = MbapFrame::Peek(m_stream);
    if (header.State == MbapFrame::Status::Incomplete)
        return false;
    if (header.State != MbapFrame::Status::Complete) {
        Drop(DroppedFrame::Reason::BadHeader, std::exchange(m_stream, {}));
        return false;
    }
    const auto end = m_stream.begin() + static_cast<std::ptrdiff_t>(header.Length);
    ByteArray adu(m_stream.begin(), end);
    m_stream.erase(m_stream.begin(), end);
    if (!m_requestSent || header.Transaction != m_transaction)
        Drop(DroppedFrame::Reason::WrongTransaction, std::move(adu));
    else
        Accept({MbapFrame::ToRtu(adu, header), adu});
    return true;
}

// As much as the channel keeps of one answer is held; a gateway that keeps
// answering the same request costs no more.
void ModbusTcpPort::Accept(Converted answer)
{
    if (m_answers.size() + answer.Rtu.size() > HeldBytes) {
        AddDiscarded(static_cast<qint64>(answer.Adu.size()));
        return;
    }
    m_answers.insert(m_answers.end(), answer.Rtu.begin(), answer.Rtu.end());
    m_received.push_back(std::move(answer));
    if (m_received.size() > MaxAnswersRemembered)
        m_received.pop_front();
}

// A few notes a request: noise that floods the connection is one unreadable
// header after another, and the monitor needs to hear of it once.
void ModbusTcpPort::Drop(DroppedFrame::Reason why, ByteArray bytes)
{
    const bool repeated = why == DroppedFrame::Reason::BadHeader && m_badHeaderNoted;
    if (repeated || m_notesForRequest >= MaxDroppedKept) {
        AddDiscarded(static_cast<qint64>(bytes.size()));
        return;
    }
    ++m_notesForRequest;
    m_badHeaderNoted = m_badHeaderNoted || why == DroppedFrame::Reason::BadHeader;
    m_dropped.push_back({why, std::move(bytes)});
}

// The start of an answer still waiting when the next request goes out
// belongs to no request any more: it would be glued to the next answer.
bool ModbusTcpPort::Write(const std::uint8_t *data, int count, std::chrono::milliseconds timeout)
{
    TakeIn();
    if (!m_stream.empty())
        Drop(DroppedFrame::Reason::Unfinished, std::exchange(m_stream, {}));
    ByteArray rtu(data, data + std::max(count, 0));
    ByteArray adu = MbapFrame::FromRtu(rtu, static_cast<std::uint16_t>(m_transaction + 1));
    if (adu.empty())
        return false;
    ++m_transaction;
    m_requestSent = true;
    m_notesForRequest = 0;
    m_badHeaderNoted = false;
    m_sent = {std::move(rtu), adu};
    return TcpPort::Write(adu.data(), static_cast<int>(adu.size()), timeout);
}

std::vector<DroppedFrame> ModbusTcpPort::TakeDropped()
{
    TakeIn();
    return std::exchange(m_dropped, {});
}

// Received bytes are whole RTU frames that this port made, one from each
// ADU, in order: each is replaced by its ADU. What no remembered answer
// explains (none should be) is shown as it is.
ByteArray ModbusTcpPort::WireForm(const ByteArray &bytes, bool sent) const
{
    if (sent)
        return bytes == m_sent.Rtu ? m_sent.Adu : bytes;
    ByteArray wire;
    std::size_t at = 0;
    auto next = m_received.begin();
    while (at < bytes.size()) {
        next = std::find_if(next, m_received.end(),
                            [&](const Converted &answer) { return startsWith(bytes, at, answer.Rtu); });
        if (next == m_received.end())
            break;
        wire.insert(wire.end(), next->Adu.begin(), next->Adu.end());
        at += next->Rtu.size();
        ++next;
    }
    wire.insert(wire.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return wire;
}
