/*
 * Answers Modbus RTU request frames from the register bank and, when a fault is set, spoils or
 * replaces the answer. HandleFrame drops frames that come during a restart or fail IsForUs, then
 * either lets a fault stand in for the answer or processes the request and sends the result
 * through the remaining faults. An empty byte array from Process means silence. The clock moves
 * only in Advance, which also ends the restart that a write to the Restart register began.
 */
#include "modulemodel.h"

#include "framecodec.h"
#include "modbusprotocol.h"
#include "moduleregisters.h"

#include <array>

namespace {

using ModbusFunction::ReadHoldingRegisters;
using ModbusFunction::WriteSingleRegister;
using ModbusFrame::CrcLength;
using ModbusFrame::FixedRequestLength;

// Station, function, two CRC bytes: nothing shorter is a frame.
constexpr std::size_t MinFrameLength = 4;
// The longest RTU frame; anything longer is line noise.
constexpr std::size_t MaxFrameLength = 256;

// What a line settling around the module's transmitter typically adds.
constexpr std::array<std::uint8_t, 3> StrayBefore{0xFF, 0x00, 0xA5};
constexpr std::array<std::uint8_t, 2> StrayAfter{0x5A, 0xFF};

// Registers travel high byte first: 0x01, 0x02 is 0x0102. The caller must know that position + 1
// lies inside the frame; Process checks the length before ReadHolding or WriteSingle runs.
std::uint16_t wordAt(const ByteArray &frame, std::size_t position)
{
    return static_cast<std::uint16_t>(frame[position] << 8 | frame[position + 1]);
}

void appendWord(ByteArray &frame, std::uint16_t word)
{
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// Takes the CRC before the two bytes are appended, so it covers the content alone. The low byte
// goes first, the opposite of appendWord.
ByteArray withCrc(ByteArray frame)
{
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    Module1::GetCRC(frame, static_cast<std::int16_t>(frame.size()), low, high);
    frame.push_back(low);
    frame.push_back(high);
    return frame;
}

ByteArray exceptionAnswer(const ByteArray &request, std::uint8_t code)
{
    return withCrc({request[0], static_cast<std::uint8_t>(request[1] | ModbusException::ErrorFlag), code});
}

} // namespace

ModuleModel::ModuleModel(std::uint32_t seed)
    : m_registers(seed)
    , m_noise(seed)
{
}

void ModuleModel::Advance(std::chrono::milliseconds step)
{
    // A zero or negative step is ignored, so the clock never runs backwards.
    if (step.count() <= 0)
        return;
    m_now += step;
    m_registers.AdvanceDrift(step);
    // Settings written before the restart take effect here and not when the silence begins. A step
    // that lands exactly on the end already completes the restart.
    if (m_restarting && m_now >= m_restartEnds) {
        m_restarting = false;
        m_registers.ApplyStoredSettings();
    }
}

ModuleAnswer ModuleModel::HandleFrame(const ByteArray &request)
{
    if (m_restarting || !IsForUs(request))
        return {};
    // These faults return before Process, so a write request under them leaves the registers as
    // they were. The faults in FaultOnAnswer come after it: a write whose answer is dropped or
    // damaged has still been carried out.
    if (m_fault.Mode == ModuleFault::Exception || m_fault.Mode == ModuleFault::Flood
        || m_fault.Mode == ModuleFault::HangUp)
        return FaultInsteadOfAnswer(request);
    ByteArray answer = Process(request);
    if (answer.empty())
        return {};
    return FaultOnAnswer(std::move(answer));
}

// Like any RTU slave, the module ignores what it cannot trust and what is
// meant for another station. It also answers station 0, where the tool sends
// its offset writes and its search probe.
bool ModuleModel::IsForUs(const ByteArray &request) const
{
    // The length is checked first: it makes request[0] and request[1] readable and keeps the size
    // within the 16-bit argument of CheckCRC.
    if (request.size() < MinFrameLength || request.size() > MaxFrameLength)
        return false;
    if (!Module1::CheckCRC(request, static_cast<std::int16_t>(request.size())))
        return false;
    // The active address counts, so a newly written one is answered only after the restart.
    return request[0] == ModuleRegisters::AnyStation || request[0] == ActiveSettings().Address;
}

// A 03 or 06 frame of the wrong length is a garbled frame whose CRC happened
// to fit; it gets no answer. Any other function is refused outright.
ByteArray ModuleModel::Process(const ByteArray &request)
{
    const std::uint8_t function = request[1];
    if (function != ReadHoldingRegisters && function != WriteSingleRegister)
        return exceptionAnswer(request, ModbusException::IllegalFunction);
    if (request.size() != FixedRequestLength)
        return {};
    return function == ReadHoldingRegisters ? ReadHolding(request) : WriteSingle(request);
}

ByteArray ModuleModel::ReadHolding(const ByteArray &request) const
{
    const std::uint16_t first = wordAt(request, 2);
    const std::uint16_t count = wordAt(request, 4);
    // With at most 125 registers the byte count is at most 250 and fits its single byte.
    if (count == 0 || count > MaxReadCount)
        return exceptionAnswer(request, ModbusException::IllegalDataValue);
    ByteArray answer{request[0], request[1], static_cast<std::uint8_t>(count * 2)};
    // The counter is wider than a register address, so a read of 2 from 0xFFFF goes on to 0x10000
    // and is refused instead of wrapping round to register 0.
    for (std::uint32_t reg = first; reg < std::uint32_t{first} + count; ++reg) {
        const std::optional<std::uint16_t> value =
            reg > 0xFFFF ? std::nullopt : m_registers.Read(static_cast<std::uint16_t>(reg));
        // One missing register refuses the whole read; the values collected so far are thrown
        // away.
        if (!value)
            return exceptionAnswer(request, ModbusException::IllegalDataAddress);
        appendWord(answer, *value);
    }
    return withCrc(std::move(answer));
}

// The answer to a write is the request itself.
ByteArray ModuleModel::WriteSingle(const ByteArray &request)
{
    const std::uint16_t reg = wordAt(request, 2);
    const std::uint8_t code = m_registers.Write(reg, wordAt(request, 4));
    if (code != ModbusException::None)
        return exceptionAnswer(request, code);
    // Reached only when the bank accepted the confirmation value. The echo of this request still
    // goes out, because HandleFrame tests m_restarting only on entry.
    if (reg == ModuleRegisters::Restart)
        StartRestart();
    return request;
}

void ModuleModel::StartRestart()
{
    m_restarting = true;
    m_restartEnds = m_now + RestartSilence;
}

ModuleAnswer ModuleModel::FaultInsteadOfAnswer(const ByteArray &request)
{
    ModuleAnswer answer;
    switch (m_fault.Mode) {
    case ModuleFault::Exception:
        answer.Pieces.push_back(exceptionAnswer(request, m_fault.ExceptionCode));
        break;
    case ModuleFault::Flood:
        answer.Pieces.push_back(FloodNoise());
        answer.Flood = true;
        break;
    // This is the hang-up, the one other mode HandleFrame sends here. Clearing the mode lets later
    // frames be answered normally.
    default:
        answer.HangUp = true;
        answer.Downtime = m_fault.Downtime;
        m_fault.Mode = ModuleFault::None;
        break;
    }
    return answer;
}

ModuleAnswer ModuleModel::FaultOnAnswer(ByteArray answer) const
{
    ModuleAnswer out;
    switch (m_fault.Mode) {
    case ModuleFault::Drop:
        return out;
    case ModuleFault::BadCrc:
        // Inverting both CRC bytes makes the check fail for certain while the content before them
        // stays intact.
        answer[answer.size() - CrcLength] ^= 0xFF;
        answer[answer.size() - 1] ^= 0xFF;
        break;
    case ModuleFault::Split: {
        // The halves differ by one byte when the length is odd: an answer of 7 bytes goes out as 3
        // and 4.
        const auto middle = answer.begin() + static_cast<std::ptrdiff_t>(answer.size() / 2);
        out.Pieces.emplace_back(answer.begin(), middle);
        out.Pieces.emplace_back(middle, answer.end());
        out.Gap = m_fault.SplitGap;
        return out;
    }
    case ModuleFault::Stray:
        // The stray bytes join the same piece as the answer, so no gap marks where the frame
        // begins or ends.
        answer.insert(answer.begin(), StrayBefore.begin(), StrayBefore.end());
        answer.insert(answer.end(), StrayAfter.begin(), StrayAfter.end());
        break;
    default:
        break;
    }
    out.Pieces.push_back(std::move(answer));
    return out;
}

ByteArray ModuleModel::FloodNoise()
{
    ByteArray noise(m_fault.FloodBytes);
    // The standard fixes the sequence of std::minstd_rand, so the same seed and the same earlier
    // draws give the same noise on every platform.
    for (std::uint8_t &byte : noise)
        byte = static_cast<std::uint8_t>(m_noise() & 0xFF);
    return noise;
}
