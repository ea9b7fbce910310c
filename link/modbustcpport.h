#pragma once

#include "tcpport.h"

#include <cstdint>
#include <deque>
#include <utility>

// A Modbus TCP gateway's port: the channel hands it RTU frames and gets RTU
// frames back, so everything above the port speaks RTU whatever carries it.
// A request goes out as an ADU (MBAP header with the next transaction
// identifier, the station as unit identifier, no CRC); an ADU that carries
// the last request's transaction identifier comes back as an RTU frame with
// a CRC computed for it, for the answer checks. Any other ADU answers
// another request (a late answer, a gateway's confusion) and is dropped,
// never handed on; so is a header no ADU can have, and with it whatever
// follows, since there is no telling where the next ADU begins.
class ModbusTcpPort : public TcpPort
{
public:
    // Dropped bytes kept for the monitor for each request; a flood of them
    // costs a count (TakeDiscarded), not memory.
    static constexpr std::size_t MaxDroppedKept = 8;
    // Answers whose wire form the monitor can still ask for.
    static constexpr std::size_t MaxAnswersRemembered = 16;

    explicit ModbusTcpPort(const NetworkAddress &address);

    bool Lost() override;
    qint64 Read(std::uint8_t *buffer, int max) override;
    bool Write(const std::uint8_t *data, int count, std::chrono::milliseconds timeout) override;
    std::vector<DroppedFrame> TakeDropped() override;
    ByteArray WireForm(const ByteArray &bytes, bool sent) const override;

    // The transaction identifier of the last request sent.
    std::uint16_t Transaction() const { return m_transaction; }

private:
    struct Converted
    {
        ByteArray Rtu;
        ByteArray Adu;
    };

    void TakeIn();
    bool SplitAdus();
    void Accept(Converted answer);
    void Drop(DroppedFrame::Reason why, ByteArray bytes);

    // Bytes off the connection that make no whole ADU yet.
    ByteArray m_stream;
    // RTU frames of accepted answers, not yet read.
    ByteArray m_answers;
    std::uint16_t m_transaction = 0;
    bool m_requestSent = false;
    Converted m_sent;
    std::deque<Converted> m_received;
    std::vector<DroppedFrame> m_dropped;
    std::size_t m_notesForRequest = 0;
    bool m_badHeaderNoted = false;
};
