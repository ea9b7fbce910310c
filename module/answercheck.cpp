/*
 * Judges received bytes against the request that was sent, keeping no state between calls. Check()
 * strips an adapter's echo, then tests length, CRC and content in that order, since each step
 * relies on the one before. IsComplete() uses the same helpers for a quicker question, whether
 * reading can stop, and does not replace Check().
 */
#include "answercheck.h"

#include "framecodec.h"
#include "modbusprotocol.h"

#include <QCoreApplication>
#include <algorithm>

namespace AnswerCheck {

namespace {

using namespace ModbusFrame;

constexpr std::size_t CountPosition = 4;
constexpr int BitsPerByte = 8;
// Station 0 reaches any module, which answers with its own address.
constexpr std::uint8_t AnyStation = 0x00;

// The count is sent high byte first: 01 2C is 1 * 256 + 44 = 300 registers. Call it only after
// isRead() has confirmed that the request is long enough.
std::uint16_t registerCount(const ByteArray &request)
{
    return static_cast<std::uint16_t>(request[CountPosition] << BitsPerByte | request[CountPosition + 1]);
}

bool isRead(const ByteArray &request)
{
    return request.size() >= FixedRequestLength && request[FunctionPosition] == ModbusFunction::ReadHoldingRegisters;
}

bool crcValid(const ByteArray &frame)
{
    return frame.size() > CrcLength && Module1::CheckCRC(frame, static_cast<std::int16_t>(frame.size()));
}

bool isExceptionTo(const ByteArray &request, const ByteArray &answer)
{
    // Modbus marks a refusal by setting the function's top bit: 03 comes back as 83. The length is
    // compared first, so the answer's function byte exists when it is read.
    return answer.size() == ExceptionAnswerLength
        && answer[FunctionPosition] == (request[FunctionPosition] | ModbusException::ErrorFlag);
}

// A write is answered with the write itself; to station 0 the module may put
// its own address in front, and the CRC changes with it.
bool echoes(const ByteArray &request, const ByteArray &answer)
{
    if (answer == request)
        return true;
    return request[StationPosition] == AnyStation && answer.size() == request.size()
        && std::equal(request.begin() + FunctionPosition, request.end() - CrcLength, answer.begin() + FunctionPosition);
}

// Expects what Check() has ensured: a request of full length, and an answer with a valid CRC that
// holds at least station and function.
Verdict frameVerdict(const ByteArray &request, const ByteArray &answer)
{
    if (request[StationPosition] != AnyStation && answer[StationPosition] != request[StationPosition])
        return Verdict::WrongStation;
    // Must come before the function test, because a refusal's function byte differs from the
    // request's and would be reported as WrongFunction.
    if (isExceptionTo(request, answer))
        return Verdict::Exception;
    if (answer[FunctionPosition] != request[FunctionPosition])
        return Verdict::WrongFunction;
    if (!isRead(request))
        return echoes(request, answer) ? Verdict::Valid : Verdict::WrongEcho;
    const std::size_t dataBytes = registerCount(request) * BytesPerRegister;
    // A read of 2 registers must bring 4 data bytes and say 4 in its count byte. The size is
    // tested first, so the count byte is there to be read.
    if (answer.size() != ExpectedLength(request) || answer[ByteCountPosition] != dataBytes)
        return Verdict::WrongByteCount;
    return Verdict::Valid;
}

} // namespace

ByteArray WithoutEcho(const ByteArray &request, const ByteArray &received)
{
    // Bytes equal to the request and nothing more are kept, since the normal answer to a write
    // looks just like that.
    if (request.empty() || received.size() <= request.size()
        || !std::equal(request.begin(), request.end(), received.begin()))
        return received;
    return ByteArray(received.begin() + static_cast<std::ptrdiff_t>(request.size()), received.end());
}

std::size_t ExpectedLength(const ByteArray &request)
{
    if (isRead(request))
        return ReadAnswerOverhead + registerCount(request) * BytesPerRegister;
    // Anything but a register read counts as a write, whose answer is as long as the request.
    return FixedRequestLength;
}

Result Check(const ByteArray &request, const ByteArray &received)
{
    Result result;
    result.Answer = WithoutEcho(request, received);
    result.EchoRemoved = result.Answer.size() != received.size();
    // This guards the fixed positions read further on; a request that is itself too short is
    // reported as TooShort as well.
    if (request.size() < FixedRequestLength || result.Answer.size() <= CrcLength + 1) {
        result.Outcome = Verdict::TooShort;
        return result;
    }
    if (!crcValid(result.Answer)) {
        result.Outcome = Verdict::BadCrc;
        return result;
    }
    result.Outcome = frameVerdict(request, result.Answer);
    if (result.Outcome == Verdict::Exception)
        result.ExceptionCode = result.Answer[ExceptionCodePosition];
    return result;
}

bool IsComplete(const ByteArray &request, const ByteArray &received)
{
    const ByteArray answer = WithoutEcho(request, received);
    if (request.size() < FixedRequestLength || !crcValid(answer))
        return false;
    // Station and function are not compared for a normal answer, so a complete frame may still be
    // refused by Check().
    return answer.size() == ExpectedLength(request) || isExceptionTo(request, answer);
}

QString ExceptionMeaning(std::uint8_t code)
{
    switch (code) {
    case ModbusException::IllegalFunction:
        return QCoreApplication::translate("AnswerCheck", "模块不支持该功能");
    case ModbusException::IllegalDataAddress:
        return QCoreApplication::translate("AnswerCheck", "模块没有该寄存器，或该寄存器只读");
    case ModbusException::IllegalDataValue:
        return QCoreApplication::translate("AnswerCheck", "模块不接受该值");
    case ModbusException::ServerDeviceFailure:
        return QCoreApplication::translate("AnswerCheck", "模块内部故障");
    // Other codes are shown by number, so the user can look them up.
    default:
        return QCoreApplication::translate("AnswerCheck", "异常码 %1").arg(code);
    }
}

QString VerdictText(const Result &result)
{
    switch (result.Outcome) {
    case Verdict::Valid:
        return {};
    case Verdict::TooShort:
        return QCoreApplication::translate("AnswerCheck", "应答不完整");
    case Verdict::BadCrc:
        return QCoreApplication::translate("AnswerCheck", "应答校验错误");
    case Verdict::WrongStation:
        return QCoreApplication::translate("AnswerCheck", "应答来自其他站地址，未采用");
    case Verdict::WrongFunction:
        return QCoreApplication::translate("AnswerCheck", "应答的功能码与请求不符，未采用");
    case Verdict::WrongByteCount:
        return QCoreApplication::translate("AnswerCheck", "应答的数据长度与请求不符，未采用");
    case Verdict::WrongEcho:
        return QCoreApplication::translate("AnswerCheck", "写入的应答与请求不符，未采用");
    case Verdict::Exception:
        // ExceptionCode is meaningful only for this verdict; in the others it keeps its initial 0.
        return QCoreApplication::translate("AnswerCheck", "模块拒绝: %1").arg(ExceptionMeaning(result.ExceptionCode));
    }
    return {};
}

} // namespace AnswerCheck
