#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// How long the line and the module take, for the waits of the search and of
// requests: nothing waits a fixed second on a silent station.
namespace LineTiming {

// Start bit, eight data bits and one stop bit: the search's frame, and the
// least any frame of the tool takes.
constexpr int PlainBitsPerCharacter = 10;
// Start, eight data bits, parity and two stop bits: the longest character
// the tool can set.
constexpr int LongestBitsPerCharacter = 12;

// What a module may take for its own processing before it answers, beyond
// the RTU silence (see TurnaroundAllowance).
constexpr std::chrono::milliseconds ProcessingAllowance{100};

// Time of bytes on the line, rounded up to the millisecond; 0 for no rate.
std::chrono::milliseconds LineTime(std::size_t bytes, std::int32_t baudrate, int bitsPerCharacter);

// The earliest the first byte of an answer can arrive after a request of
// requestBytes began to go out on a serial line: the request on the line, the
// 1.5 character times of silence that even the quickest module must see to
// know the request has ended, and the answer's first character; rounded
// down. Bytes that came sooner were on their way before the module heard the
// request: they answer something else. 0 for no rate.
std::chrono::milliseconds EarliestAnswer(std::size_t requestBytes, std::int32_t baudrate, int bitsPerCharacter);

// The most a module may take between a request's last byte and its answer's
// first: Modbus asks for 3.5 characters of silence before a frame, which at
// 300 baud is 117 to 140 ms, and slaves add their own processing, for which
// 100 ms is ample.
std::chrono::milliseconds TurnaroundAllowance(std::int32_t baudrate, int bitsPerCharacter);

// The longest a request can wait for the channel to announce its answer:
// request and answer on the line, the module's turnaround, the channel's
// quiet gap, the poll phase and a margin for a loaded machine.
std::chrono::milliseconds AnswerWaitTime(std::size_t requestBytes, std::size_t answerBytes, std::int32_t baudrate,
                                         int bitsPerCharacter);

// When the whole of an answer that came within the module's turnaround is in
// the port, for whoever reads the port then instead of waiting for the
// channel's quiet gap: request and answer on the line, the turnaround and
// the latency of a USB adapter. Nothing in the port by then: no answer.
std::chrono::milliseconds AnswerDueTime(std::size_t requestBytes, std::size_t answerBytes, std::int32_t baudrate,
                                        int bitsPerCharacter);

// How much longer an answer that is under way at its due time is given: the
// rest of it on the line, then the channel's quiet gap, the poll phase and
// the margin, as in AnswerWaitTime.
std::chrono::milliseconds AnswerEndTime(std::size_t answerBytes, std::int32_t baudrate, int bitsPerCharacter);

} // namespace LineTiming
