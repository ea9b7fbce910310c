#pragma once

#include "devicefunctions.h"
#include "moduleregisters.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One value of a module's configuration and where it stands in the module:
// the requests that read and write it, and how its register's word and the
// value in its natural unit convert. Units: the station address as a number,
// the baud rate in bits per second, stop bits and parity as positions in the
// module's lists (1 / 1.5 / 2, none / odd / even), the hardware number as the
// register's unsigned word, an input type as its code, an offset in tenths of
// a degree.
class ConfigurationField
{
public:
    enum class Kind {
        StationAddress,
        BaudRate,
        StopBits,
        Parity,
        HardwareNumber,
        InputType,
        Offset,
    };

    static constexpr int ChannelCount = ModuleRegisters::ChannelCount;
    // Station address, baud rate, stop bits, parity, hardware number.
    static constexpr int ModuleWideCount = 5;
    // The module-wide values and two per channel.
    static constexpr int Count = ModuleWideCount + 2 * ChannelCount;

    // channel: 1 to 10 for input types and offsets, ignored for the rest.
    ConfigurationField(Kind kind, int channel = 0);

    Kind Type() const { return m_kind; }
    int Channel() const { return m_channel; }
    bool PerChannel() const { return m_kind == Kind::InputType || m_kind == Kind::Offset; }
    // A place of its own for each field, 0 to Count - 1.
    int Index() const;

    // The single-register read of this value.
    DeviceFunctions::DeviceRequest ReadRequest(std::int32_t station) const;
    // The write of a value; none for the read-only hardware number and for a
    // value no register word can stand for (a rate not in the module's list,
    // a number beyond 16 bits). Whether the module takes it is the module's
    // to say.
    std::optional<DeviceFunctions::DeviceRequest> WriteRequest(std::int32_t station, std::int32_t value) const;
    std::uint16_t Register() const;
    // The value a register's word stands for, decoded as the window decodes
    // the single read; none when it is no entry of the module's list.
    std::optional<std::int32_t> ValueOfWord(std::uint16_t word) const;

    // The name the profile file gives it: "baud_rate", "offsets[3]" (channel
    // 4: a JSON array counts from 0).
    QString Name() const;
    // What the user calls it: "波特率", "CH4 偏移值".
    QString Label() const;
    // A value as the user reads it: "9600", "1.5", "NONE", "-1.2 °C",
    // "PT100 (0)".
    QString ValueText(std::int32_t value) const;

    bool operator==(const ConfigurationField &) const = default;

    // Every field: the five module-wide ones, then the input types and the
    // offsets of channels 1 to 10.
    static const std::vector<ConfigurationField> &All();

private:
    DeviceFunctions::FunctionId ReadFunction() const;
    std::optional<DeviceFunctions::FunctionId> WriteFunction() const;
    int ChannelIndex() const;

    Kind m_kind;
    int m_channel;
};
