#pragma once

#include "bytearray.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Whether bytes received after a request are that request's answer. Any frame
// with a valid CRC is not enough: a late answer to an earlier request, another
// station's answer or an adapter's echo of our own request all pass the CRC.
namespace AnswerCheck {

enum class Verdict {
    Valid,
    TooShort,       // fewer bytes than any frame
    BadCrc,
    WrongStation,   // a station the request did not address
    WrongFunction,  // neither the request's function nor its exception
    WrongByteCount, // a read answer that does not carry the registers asked for
    WrongEcho,      // a write's answer that is not the write itself
    Exception,      // the module refused: a valid exception answer
};

struct Result
{
    Verdict Outcome = Verdict::TooShort;
    // The exception code of an exception answer.
    std::uint8_t ExceptionCode = 0;
    // The answer checked, without an adapter's echo of the request.
    ByteArray Answer;
    bool EchoRemoved = false;
};

// request: the frame as sent, CRC included.
Result Check(const ByteArray &request, const ByteArray &received);

// The length of the normal answer a request implies.
std::size_t ExpectedLength(const ByteArray &request);

// True when received already holds a whole answer to request, normal or
// exception, with a valid CRC (after an adapter's echo): no need to wait for
// the quiet gap.
bool IsComplete(const ByteArray &request, const ByteArray &received);

// An RS-485 adapter that hears its own transmission hands the request back
// before the answer: the received bytes begin with the exact request and go
// on. Those bytes without it; received unchanged otherwise.
ByteArray WithoutEcho(const ByteArray &request, const ByteArray &received);

// What an exception code means, as the user reads it.
QString ExceptionMeaning(std::uint8_t code);
// Why an answer was not taken, for the monitor.
QString VerdictText(const Result &result);

} // namespace AnswerCheck
