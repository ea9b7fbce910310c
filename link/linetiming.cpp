#include "linetiming.h"

#include "ccomm.h"

namespace LineTiming {

namespace {

using std::chrono::milliseconds;

constexpr std::int64_t MsPerSecond = 1000;
constexpr milliseconds ProcessingAllowance{100};
// Modbus RTU: a frame is preceded by at least 3.5 character times of silence.
constexpr double SilenceCharacters = 3.5;
// The channel announces an answer only on the third poll tick after the tick
// that found its last bytes (more than the quiet gap, polled every tick).
constexpr int EndOfAnswerTicks = 3;
constexpr milliseconds EndOfAnswerDelay = EndOfAnswerTicks * cComm::PollInterval;
// The last bytes can land just after a poll tick and wait a whole tick.
constexpr milliseconds PollPhase = cComm::PollInterval;
// Coarse timers drift by a few percent and poll ticks run late behind other
// handlers; without slack a prompt answer could still miss its wait.
constexpr milliseconds SchedulingSlack{50};

} // namespace

milliseconds LineTime(std::size_t bytes, std::int32_t baudrate, int bitsPerCharacter)
{
    if (baudrate <= 0)
        return milliseconds{0};
    const std::int64_t bitMs = static_cast<std::int64_t>(bytes) * bitsPerCharacter * MsPerSecond;
    return milliseconds{(bitMs + baudrate - 1) / baudrate};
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

} // namespace LineTiming
