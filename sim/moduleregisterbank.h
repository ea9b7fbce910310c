#pragma once

#include "modulelinesettings.h"
#include "temperaturedrift.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

// The module's register contents and the rules for what each register
// accepts. Knows nothing of frames or time beyond the temperature drift.
class ModuleRegisterBank
{
public:
    static constexpr std::uint16_t DefaultHardwareNumber = 13579;
    // The offset a channel can hold, in tenths: one signed byte, -12.8 to 12.7.
    static constexpr std::int16_t MinOffset = -128;
    static constexpr std::int16_t MaxOffset = 127;

    explicit ModuleRegisterBank(std::uint32_t seed);

    // The register's value; nullopt for an address the module does not have.
    std::optional<std::uint16_t> Read(std::uint16_t reg) const;
    // A Modbus exception code, ModbusException::None when the value was taken.
    // A refused write changes nothing.
    std::uint8_t Write(std::uint16_t reg, std::uint16_t value);

    void AdvanceDrift(std::chrono::milliseconds step) { m_drift.Advance(step); }

    // Settings as last written, and the ones the module works with until the
    // next restart.
    const ModuleLineSettings &StoredSettings() const { return m_stored; }
    const ModuleLineSettings &ActiveSettings() const { return m_active; }
    // Factory set-up: both stored and active. False for an invalid setting.
    bool SetLineSettings(const ModuleLineSettings &settings);
    void ApplyStoredSettings() { m_active = m_stored; }

    // Channels are numbered 1 to 10.
    // A channel's true temperature: what a perfect sensor would read.
    std::int16_t ChannelTemperature(int channel) const;
    void SetChannelTemperature(int channel, std::int16_t tenths);
    // The true temperature held steady (see TemperatureDrift::Hold).
    void HoldChannelTemperature(int channel, std::int16_t tenths);
    std::int16_t ColdJunctionTemperature() const;
    void SetColdJunctionTemperature(std::int16_t tenths);
    // What the channel register reports: the open-sensor mark, or the true
    // temperature plus the channel's offset plus the channel's noise.
    std::int16_t ChannelReading(int channel) const;
    // Each reading strays from the true temperature by up to tenths either
    // way, evenly spread, as a noisy sensor or a long unshielded cable gives;
    // 0 (the default) reads it exactly.
    void SetNoise(int channel, std::int16_t tenths);
    std::int16_t Noise(int channel) const;
    static constexpr std::int16_t MaxNoise = 1000;
    void SetOpenSensor(int channel, bool open);
    bool IsOpenSensor(int channel) const;
    std::int16_t Offset(int channel) const;
    std::uint16_t InputType(int channel) const;
    std::uint16_t HardwareNumber() const { return m_hardwareNumber; }
    void SetHardwareNumber(std::uint16_t value) { m_hardwareNumber = value; }

    static bool IsValidChannel(int channel);
    static bool IsValidInputType(std::uint16_t code);

private:
    std::optional<std::uint16_t> ReadIdentity(std::uint16_t reg) const;
    std::optional<std::uint16_t> ReadSettingOrStatus(std::uint16_t reg) const;
    std::optional<std::uint16_t> ReadChannelBlock(std::uint16_t reg) const;
    std::uint8_t WriteSetting(std::uint16_t reg, std::uint16_t value);
    std::uint8_t WriteChannelSetting(std::uint16_t reg, std::uint16_t value);
    static int ChannelOf(std::uint16_t reg, std::uint16_t first);
    int NoiseSample(int channel) const;

    TemperatureDrift m_drift;
    ModuleLineSettings m_stored;
    ModuleLineSettings m_active;
    std::array<bool, 10> m_openSensor{};
    std::array<std::int16_t, 10> m_offset{};
    std::array<std::int16_t, 10> m_noise{};
    std::array<std::uint16_t, 10> m_inputType;
    // Every reading draws its own noise: reading is an observation of the
    // register, not a change of it, so the generator is not its state.
    mutable std::mt19937 m_noiseRandom;
    std::uint16_t m_hardwareNumber = DefaultHardwareNumber;
};
