#pragma once

#include "configurationfield.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the module takes, asked the same by the form's messages, the
// configuration window, profiles, the command line and the simulator's help:
// the valid values of each writable field, the writes that change how the
// module is reached, and the requests that reach every module on the line.
// Values are in ConfigurationField's units (station number, rate in bits per
// second, list positions of stop bits and parity, input-type code, offset in
// tenths of a degree).
namespace ValuePolicy {

using Kind = ConfigurationField::Kind;

// Every module on the line answers station 0 and takes its writes, so a
// station-0 write is a write to all of them.
constexpr std::int32_t EveryModule = 0;
// Modbus RTU gives slaves 1 to 247; 248 to 255 are reserved by the protocol.
constexpr std::int32_t LowestStation = 1;
constexpr std::int32_t HighestStation = 247;
// The module keeps an offset as a signed byte of tenths: -12.8 to 12.7 °C.
constexpr std::int32_t LowestOffsetTenths = -128;
constexpr std::int32_t HighestOffsetTenths = 127;
constexpr std::int32_t TenthsPerDegree = 10;
constexpr std::int32_t HighestHardwareNumber = 65535;

// The lowest and highest value of a field whose values are a range.
struct Range
{
    std::int32_t Lowest;
    std::int32_t Highest;
};

// The range of the station address, the offset and the hardware number;
// none for the fields whose values are a list.
std::optional<Range> RangeOf(Kind kind);
// Every valid value, in order: the rates, the stop-bits and parity
// positions, the input-type codes; empty for the ranged fields.
std::vector<std::int32_t> ValuesOf(Kind kind);
// Whether the module takes the value for the field.
bool IsValid(const ConfigurationField &field, std::int32_t value);

// The valid values as a user reads them: "1 到 247", "-12.8 到 12.7 °C",
// "300, 600, …".
QString ValidText(Kind kind);
// The sentence refusing a value outside the field's valid values, naming them.
QString Refusal(const ConfigurationField &field, std::int32_t value);

// The serial library has no code for 43000 and 56000: the PC cannot open a
// line at them, so a module set to them is out of the PC's reach.
bool PcCanUseRate(std::int32_t rate);
bool PcCanUseBaudIndex(int index);
// The sentence warning that the PC cannot use a rate.
QString UnusableRateWarning(std::int32_t rate);
// The position a PC can use in place of one it cannot: 9600, the module's
// factory rate, for 43000 and 56000; any other position unchanged.
int UsableBaudIndex(int index);

// Station, baud, stop bits and parity: after the next restart the module
// answers only at the new value, so writing one needs the user's
// confirmation.
bool ChangesReach(Kind kind);
bool ChangesReach(const ConfigurationField &field);

// A station to address requests to: 0 (every module) or a module's own.
bool IsAddressable(std::int32_t station);
// A request to station 0 reaches every module on the line.
bool ReachesEveryModule(std::int32_t station);

} // namespace ValuePolicy
