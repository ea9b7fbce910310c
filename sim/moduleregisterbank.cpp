/*
 * Holds the register contents and decides, address by address, what can be read and what a write
 * may change. Read and Write pick a block by address range, and ChannelOf turns an address in a
 * channel block into a channel number. Line settings exist twice: register writes reach only
 * m_stored, and m_active follows through ApplyStoredSettings or SetLineSettings. A channel reading
 * is not stored but put together on each read from the drift, the offset and the noise. For a
 * channel number out of range the getters give 0 or false and the setters do nothing.
 */
#include "moduleregisterbank.h"

#include "modbusprotocol.h"
#include "moduleidentity.h"
#include "modulelists.h"
#include "moduleregisters.h"

#include <algorithm>
#include <cstdint>

namespace {

using namespace ModuleRegisters;
using namespace ModuleIdentity;

// Sensors fitted at delivery, matching the set points of the drift: PT100 in
// the rooms and the cold store, PT1000 and J on the ovens, K on the kiln,
// CU50 and T where the wiring is long.
constexpr std::array<std::uint16_t, ChannelCount> DefaultInputTypes{0, 0, 0, 1, 16, 6, 0, 17, 0, 20};

constexpr std::uint16_t RestartReadsAs = 0;

// Channel 1 is element 0. The number must have been checked before, since channel 0 would become a
// huge index.
std::size_t at(int channel)
{
    return static_cast<std::size_t>(channel - 1);
}

} // namespace

// The noise has a generator of its own beside the drift, although both start from the same seed.
ModuleRegisterBank::ModuleRegisterBank(std::uint32_t seed)
    : m_drift(seed)
    , m_inputType(DefaultInputTypes)
    , m_noiseRandom(seed)
{
}

std::optional<std::uint16_t> ModuleRegisterBank::Read(std::uint16_t reg) const
{
    if (reg < ProbeArea + ProbeAreaCount)
        return ReadIdentity(reg);
    if (reg >= StationAddress && reg <= Restart)
        return ReadSettingOrStatus(reg);
    return ReadChannelBlock(reg);
}

std::optional<std::uint16_t> ModuleRegisterBank::ReadIdentity(std::uint16_t reg) const
{
    switch (reg) {
    case ModelNumberRegister: return ModelNumber;
    case FirmwareVersionRegister: return FirmwareVersion;
    case ChannelCountRegister: return static_cast<std::uint16_t>(ChannelCount);
    // The identity area shows the active settings, the settings block the stored ones. After
    // address 5 is written to a module working at 1, this register still reads 1 and
    // StationAddress reads 5 until the restart.
    case StationAddressRegister: return m_active.Address;
    case BaudIndexRegister: return m_active.BaudIndex;
    default: return std::nullopt;
    }
}

std::optional<std::uint16_t> ModuleRegisterBank::ReadSettingOrStatus(std::uint16_t reg) const
{
    switch (reg) {
    case StationAddress: return m_stored.Address;
    case BaudIndex: return m_stored.BaudIndex;
    // A negative temperature goes out as two's complement: -5 tenths read as 0xFFFB.
    case ColdJunction: return static_cast<std::uint16_t>(ColdJunctionTemperature());
    case ModuleRegisters::HardwareNumber: return m_hardwareNumber;
    case StopBitsIndex: return m_stored.StopBitsIndex;
    case ParityIndex: return m_stored.ParityIndex;
    // A command register: nothing is kept in it.
    case Restart: return RestartReadsAs;
    default: return std::nullopt;
    }
}

std::optional<std::uint16_t> ModuleRegisterBank::ReadChannelBlock(std::uint16_t reg) const
{
    // ChannelOf gives 0 outside its block, so the three blocks are simply tried in turn.
    if (const int channel = ChannelOf(reg, Channel1); channel > 0)
        return static_cast<std::uint16_t>(ChannelReading(channel));
    if (const int channel = ChannelOf(reg, InputType1); channel > 0)
        return InputType(channel);
    if (const int channel = ChannelOf(reg, Offset1); channel > 0)
        return static_cast<std::uint16_t>(Offset(channel));
    return std::nullopt;
}

std::uint8_t ModuleRegisterBank::Write(std::uint16_t reg, std::uint16_t value)
{
    if (reg >= StationAddress && reg <= Restart)
        return WriteSetting(reg, value);
    // Everything else ends up here, including the identity registers; only input types and offsets
    // are accepted.
    return WriteChannelSetting(reg, value);
}

// Identity, temperatures and the hardware number are read-only: a write
// there is refused as an address the module does not accept writes at.
std::uint8_t ModuleRegisterBank::WriteSetting(std::uint16_t reg, std::uint16_t value)
{
    // The change is made on a copy and checked there, so a refused value never reaches m_stored.
    ModuleLineSettings next = m_stored;
    switch (reg) {
    case StationAddress: next.Address = value; break;
    case BaudIndex: next.BaudIndex = value; break;
    case StopBitsIndex: next.StopBitsIndex = value; break;
    case ParityIndex: next.ParityIndex = value; break;
    // The bank only judges the confirmation value and stores nothing; ModuleModel starts the
    // restart itself when it sees None.
    case Restart: return value == RestartConfirmation ? ModbusException::None : ModbusException::IllegalDataValue;
    default: return ModbusException::IllegalDataAddress;
    }
    if (!next.IsValid())
        return ModbusException::IllegalDataValue;
    m_stored = next;
    return ModbusException::None;
}

std::uint8_t ModuleRegisterBank::WriteChannelSetting(std::uint16_t reg, std::uint16_t value)
{
    if (const int channel = ChannelOf(reg, InputType1); channel > 0) {
        if (!IsValidInputType(value))
            return ModbusException::IllegalDataValue;
        m_inputType[at(channel)] = value;
        return ModbusException::None;
    }
    if (const int channel = ChannelOf(reg, Offset1); channel > 0) {
        // The word is taken as signed before the range check: 0xFF80 is -128 and accepted, 0x0080
        // is 128 and refused.
        const auto offset = static_cast<std::int16_t>(value);
        if (offset < MinOffset || offset > MaxOffset)
            return ModbusException::IllegalDataValue;
        m_offset[at(channel)] = offset;
        return ModbusException::None;
    }
    return ModbusException::IllegalDataAddress;
}

bool ModuleRegisterBank::SetLineSettings(const ModuleLineSettings &settings)
{
    if (!settings.IsValid())
        return false;
    m_stored = settings;
    m_active = settings;
    return true;
}

std::int16_t ModuleRegisterBank::ChannelTemperature(int channel) const
{
    return IsValidChannel(channel) ? m_drift.Value(channel) : 0;
}

void ModuleRegisterBank::SetChannelTemperature(int channel, std::int16_t tenths)
{
    if (IsValidChannel(channel))
        m_drift.Set(channel, tenths);
}

void ModuleRegisterBank::HoldChannelTemperature(int channel, std::int16_t tenths)
{
    if (IsValidChannel(channel))
        m_drift.Hold(channel, tenths);
}

std::int16_t ModuleRegisterBank::ColdJunctionTemperature() const
{
    // The drift keeps the cold junction at index 0, beside the channels from 1. IsValidChannel
    // refuses 0, so the channel methods cannot touch it by mistake.
    return m_drift.Value(0);
}

void ModuleRegisterBank::SetColdJunctionTemperature(std::int16_t tenths)
{
    m_drift.Set(0, tenths);
}

std::int16_t ModuleRegisterBank::ChannelReading(int channel) const
{
    // The mark goes out bare: neither offset nor noise may shift it, or it would no longer be
    // recognised.
    if (IsOpenSensor(channel))
        return OpenSensor;
    // The sum is formed as int and then limited to the register's range: 250 with offset -3 and
    // noise 2 reads 249, while 32760 with offset 127 stops at 32767 instead of turning negative.
    const int reading = ChannelTemperature(channel) + Offset(channel) + NoiseSample(channel);
    return static_cast<std::int16_t>(std::clamp<int>(reading, INT16_MIN, INT16_MAX));
}

void ModuleRegisterBank::SetNoise(int channel, std::int16_t tenths)
{
    // A negative amount becomes 0, which means no noise. NoiseSample relies on this, as it needs
    // an amplitude that is not negative.
    if (IsValidChannel(channel))
        m_noise[at(channel)] = std::clamp<std::int16_t>(tenths, 0, MaxNoise);
}

std::int16_t ModuleRegisterBank::Noise(int channel) const
{
    return IsValidChannel(channel) ? m_noise[at(channel)] : 0;
}

// The generator's raw output picks the noise, as the drift's picks its moves:
// the same seed gives the same readings wherever the tests run.
int ModuleRegisterBank::NoiseSample(int channel) const
{
    const int amplitude = Noise(channel);
    // A channel without noise draws nothing, so reading it does not shift the sequence that the
    // noisy channels share.
    if (amplitude == 0)
        return 0;
    // An amplitude of 3 gives 7 choices: the remainder runs from 0 to 6, and taking 3 away leaves
    // -3 to 3.
    const auto choices = static_cast<std::uint32_t>(2 * amplitude + 1);
    return static_cast<int>(m_noiseRandom() % choices) - amplitude;
}

void ModuleRegisterBank::SetOpenSensor(int channel, bool open)
{
    if (IsValidChannel(channel))
        m_openSensor[at(channel)] = open;
}

bool ModuleRegisterBank::IsOpenSensor(int channel) const
{
    return IsValidChannel(channel) && m_openSensor[at(channel)];
}

std::int16_t ModuleRegisterBank::Offset(int channel) const
{
    return IsValidChannel(channel) ? m_offset[at(channel)] : 0;
}

std::uint16_t ModuleRegisterBank::InputType(int channel) const
{
    return IsValidChannel(channel) ? m_inputType[at(channel)] : 0;
}

bool ModuleRegisterBank::IsValidChannel(int channel)
{
    return channel >= 1 && channel <= ChannelCount;
}

bool ModuleRegisterBank::IsValidInputType(std::uint16_t code)
{
    // The register is a word; the module's sensor table has byte codes.
    constexpr std::uint16_t LargestCode = UINT8_MAX;
    // The size is tested before the cast, which would otherwise turn 256 into 0 and look up the
    // wrong sensor.
    return code <= LargestCode && ModuleLists::InputTypePosition(static_cast<std::uint8_t>(code)).has_value();
}

// The channel (1 to 10) whose register in the block starting at first is
// reg, or 0 when reg is outside that block.
int ModuleRegisterBank::ChannelOf(std::uint16_t reg, std::uint16_t first)
{
    // The subtraction is done in int, so an address below the block gives zero or less instead of
    // wrapping. first + 2 is channel 3; first + 10 gives 11 and is rejected.
    const int channel = reg - first + 1;
    return IsValidChannel(channel) ? channel : 0;
}
