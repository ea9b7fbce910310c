// The channel's poll tick under arbitrary arrivals: chunks of any size (a
// flood included), clock steps of any length (the 32-bit counter wrapping
// included), failed reads, GetData, closing and reopening in any order. A
// small model of the channel runs beside it and every step is compared:
// - DataLen never exceeds the 20480-byte buffer, and the buffer keeps the
//   first bytes of an answer, in order;
// - GetData returns exactly the buffered bytes (the stale first byte when
//   there are none) and empties the buffer;
// - OnComm is raised once per answer, only on a tick that found no bytes and
//   only after strictly more than the 100 ms quiet gap, measured across a
//   wrap of the counter.
//
// Input: a sequence of operations, one byte each (low three bits the kind,
// the rest an argument) and for some kinds a further byte or four.
#include "ccomm.h"
#include "fakeserialbackend.h"
#include "fuzzcheck.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>

namespace {

constexpr int Port = 1;
constexpr std::uint32_t FrameGapMs = 100;
constexpr std::uint32_t PollStepMs = 50;

enum Op : std::uint8_t {
    QueueChunk = 0, // size: argument x 256 + next byte
    Tick = 1,
    StepThenTick = 2, // next byte: ms
    PollTicks = 3,    // 1 + argument ticks, 50 ms apart
    JumpClock = 4,    // next four bytes: ms, no tick
    TakeData = 5,
    FailRead = 6,
    CloseOrOpen = 7,
};

class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint32_t Word()
    {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | Byte();
        return w;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// What the channel must hold and do, written from its contract.
struct ChannelModel
{
    std::deque<std::uint8_t> onLine; // queued in the fake, not yet read
    ByteArray buffered;
    std::uint8_t firstSlot = 0; // RxBuf[0]
    bool idle = true;
    std::uint32_t lastRx = 0;

    void Received(std::size_t n, std::uint32_t now)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t b = onLine.front();
            onLine.pop_front();
            if (buffered.size() < static_cast<std::size_t>(cComm::RxBufSize)) {
                if (buffered.empty())
                    firstSlot = b;
                buffered.push_back(b);
            }
        }
        idle = false;
        lastRx = now;
    }

    bool EndsAnswer(std::uint32_t now)
    {
        if (idle || now - lastRx <= FrameGapMs)
            return false;
        idle = true;
        return true;
    }
};

class Harness
{
public:
    Harness()
    {
        fake.fake.OpenablePorts = {Port};
        comm.SetTickSource([this] { return clock; });
        comm.InitObject(&timer);
        QObject::connect(&comm, &cComm::OnComm, [this] { ++raised; });
        FUZZ_CHECK(comm.OpenComm(Port, 9600, 0, 0) == cComm::OpenOk);
    }

    void Run(Input &in)
    {
        clock = in.Word() ^ 0xFFFFFF00u; // all zeros start 255 ms before the wrap
        while (!in.AtEnd())
            Step(in);
        TakeAndCheck();
    }

private:
    void Step(Input &in)
    {
        const std::uint8_t op = in.Byte();
        const std::uint8_t arg = op >> 3;
        switch (static_cast<Op>(op & 0x07)) {
        case QueueChunk: Queue(static_cast<std::size_t>(arg) << 8 | in.Byte()); break;
        case Tick: TickAndCheck(); break;
        case StepThenTick: clock += in.Byte(); TickAndCheck(); break;
        case PollTicks:
            for (int i = 0; i <= arg; ++i) {
                clock += PollStepMs;
                TickAndCheck();
            }
            break;
        case JumpClock: clock += in.Word(); break;
        case TakeData: TakeAndCheck(); break;
        case FailRead: fake.fake.FailNextRead = true; break;
        case CloseOrOpen: CloseOrOpenPort(); break;
        }
        FUZZ_CHECK(comm.DataLen() >= 0 && comm.DataLen() <= cComm::RxBufSize);
        FUZZ_CHECK(static_cast<std::size_t>(comm.DataLen()) == model.buffered.size());
    }

    void Queue(std::size_t size)
    {
        if (size == 0 || !comm.PortOpen())
            return;
        ByteArray chunk(size);
        for (std::uint8_t &b : chunk)
            b = next++;
        fake.fake.QueueRead(Port, chunk);
        model.onLine.insert(model.onLine.end(), chunk.begin(), chunk.end());
    }

    void TickAndCheck()
    {
        const std::size_t before = fake.fake.PendingReadBytes(Port);
        const int raisedBefore = raised;
        QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
        const std::size_t read = before - fake.fake.PendingReadBytes(Port);
        FUZZ_CHECK(read <= static_cast<std::size_t>(cComm::ReadChunkSize));
        if (read > 0)
            model.Received(read, clock);
        const bool ends = model.EndsAnswer(clock);
        // Bytes on this tick mean the answer goes on: never an end here.
        FUZZ_CHECK(read == 0 || raised == raisedBefore);
        FUZZ_CHECK(raised == raisedBefore + (ends ? 1 : 0));
    }

    void TakeAndCheck()
    {
        const ByteArray data = comm.GetData();
        if (model.buffered.empty())
            FUZZ_CHECK(data == ByteArray{model.firstSlot});
        else
            FUZZ_CHECK(data == model.buffered);
        model.buffered.clear();
        FUZZ_CHECK(comm.DataLen() == 0);
    }

    void CloseOrOpenPort()
    {
        if (comm.PortOpen()) {
            comm.CloseComm();
            model.onLine.clear(); // closing drops what the driver held
            FUZZ_CHECK(!comm.PortOpen());
        } else {
            FUZZ_CHECK(comm.OpenComm(Port, 9600, 0, 0) == cComm::OpenOk);
        }
    }

    ScopedFakeBackend fake;
    QTimer timer;
    cComm comm;
    ChannelModel model;
    std::uint32_t clock = 0;
    std::uint8_t next = 1;
    int raised = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    Harness harness;
    harness.Run(in);
    return 0;
}
