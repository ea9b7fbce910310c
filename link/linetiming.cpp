#include "linetiming.h"

#include "ccomm.h"

namespace LineTiming {

namespace {

using std::chrono::milliseconds;

constexpr std::int64_t MsPerSecond = 1000;
// Modbus RTU: a frame is preceded by at least 3.5 character times of silence.
constexpr double SilenceCharacters = 3.5;
// A frame has ended once its line has been silent for 1.5 character times;
// no slave can answer sooner.
constexpr double EndOfFrameCharacters = 1.5;
// The answer's first character must itself be on the line before it is in.
constexpr double FirstAnswerCharacter = 1.0;
// The channel announces an answer only on the third poll tick after the tick
// that found its last bytes (more than the quiet gap, polled every tick).
constexpr int EndOfAnswerTicks = 3;
constexpr milliseconds EndOfAnswerDelay = EndOfAnswerTicks * cComm::PollInterval;
// The last bytes can land just after a poll tick and wait a whole tick.
constexpr milliseconds PollPhase = cComm::PollInterval;
// Coarse timers drift by a few percent and poll ticks run late behind other
// handlers; without slack a prompt answer could still miss its wait.
constexpr milliseconds SchedulingSlack{50};
// A USB serial adapter holds received bytes until its latency timer runs out
// (16 ms by default on FTDI chips, less on others) or its buffer fills, and
// the request and the answer each cross the USB in 1 ms frames: 18 ms, and a
// little more for the kernel to pass the bytes on to the port.
constexpr milliseconds AdapterLatency{20};

} // namespace

milliseconds LineTime(std::size_t bytes, std::int32_t baudrate, int bitsPerCharacter)
{
    if (baudrate <= 0)
        return milliseconds{0};
    const std::int64_t bitMs = static_cast<std::int64_t>(bytes) * bitsPerCharacter * MsPerSecond;
    return milliseconds{(bitMs + baudrate - 1) / baudrate};
}

milliseconds EarliestAnswer(std::size_t requestBytes, std::int32_t baudrate, int bitsPerCharacter)
{
    if (baudrate <= 0)
        return milliseconds{0};
    const double characters = static_cast<double>(requestBytes) + EndOfFrameCharacters + FirstAnswerCharacter;
    return milliseconds{static_cast<std::int64_t>(characters * bitsPerCharacter * MsPerSecond / baudrate)};
}

milliseconds TurnaroundAllowance(std::int32_t baudrate, int bitsPerCharacter)
{
    if (baudrate <= 0)
        return ProcessingAllowance;
    const double silenceMs = SilenceCharacters * bitsPerCharacter * MsPerSecond / baudrate;
    return ProcessingAllowance + milliseconds{static_cast<std::int64_t>(silenceMs + 1.0)};
}

milliseconds AnswerWaitTime(std::size_t requestBytes, std::size_t answerBytes, std::int32_t baudrate,
                            int bitsPerCharacter)
{
    return LineTime(requestBytes + answerBytes, baudrate, bitsPerCharacter)
        + TurnaroundAllowance(baudrate, bitsPerCharacter) + EndOfAnswerDelay + PollPhase + SchedulingSlack;
}

// Read at its due time, the port holds every byte of an answer that began
// within the turnaround allowance: a poll tick, the channel's quiet gap and
// the margin for late ticks are needed only once bytes have come.
milliseconds AnswerDueTime(std::size_t requestBytes, std::size_t answerBytes, std::int32_t baudrate,
                           int bitsPerCharacter)
{
    return LineTime(requestBytes + answerBytes, baudrate, bitsPerCharacter)
        + TurnaroundAllowance(baudrate, bitsPerCharacter) + AdapterLatency;
}

milliseconds AnswerEndTime(std::size_t answerBytes, std::int32_t baudrate, int bitsPerCharacter)
{
    return LineTime(answerBytes, baudrate, bitsPerCharacter) + EndOfAnswerDelay + PollPhase + SchedulingSlack;
}

} // namespace LineTiming
