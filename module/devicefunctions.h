#pragma once

#include "bytearray.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The module's functions as one table: what each request puts on the line and
// how its answer decodes. The window's handlers, the request engine, the
// programs built on it and the fuzz targets all read this table; which control
// shows a value is the window's business, not the table's.
namespace DeviceFunctions {

// The kind of the last request of the window; selects the decoding of the
// next answer. The values are the module's documented request kinds.
enum PendingKind : std::int32_t {
    // A read that only programs make: the window never waits for its answer.
    ProgramOnly = -2,
    Detecting = -1,
    WriteOnly = 0,
    InputTypeKind = 7,
    HardwareNumberKind = 8,
    OffsetKind = 9,
    BaudKind = 10,
    StationAddressKind = 13,
    ColdJunctionKind = 18,
    Channel1Kind = 22,
    Channel2Kind = 23,
    Channel3Kind = 24,
    Channel4Kind = 25,
    AllChannelsKind = 26,
    Channel5Kind = 27,
    Channel6Kind = 28,
    Channel7Kind = 29,
    Channel8Kind = 30,
    Channel9Kind = 31,
    Channel10Kind = 32,
    StopBitsKind = 34,
    ParityKind = 35,
};

enum class FunctionId {
    ReadChannel1,
    ReadChannel2,
    ReadChannel3,
    ReadChannel4,
    ReadChannel5,
    ReadChannel6,
    ReadChannel7,
    ReadChannel8,
    ReadChannel9,
    ReadChannel10,
    ReadAllChannels,
    ReadColdJunction,
    ReadStationAddress,
    WriteStationAddress,
    ReadBaudIndex,
    WriteBaudIndex,
    ReadStopBits,
    WriteStopBits,
    ReadParity,
    WriteParity,
    ReadOffset,
    WriteOffset,
    ReadInputType,
    WriteInputType,
    ReadHardwareNumber,
    Restart,
    // Contiguous registers in one request, for programs that read a module's
    // whole configuration: station address to parity (0x001E-0x0023, the
    // cold junction and the hardware number among them), the ten input
    // types, the ten offsets.
    ReadSettingsBlock,
    ReadInputTypeBlock,
    ReadOffsetBlock,
    // The offset written to one station only. The window's offset write goes
    // to station 0, which every module on the line takes; a program that
    // configures one module of several must not calibrate the others too.
    WriteOffsetAtStation,
};

// Which station a request goes to.
enum class StationRule {
    Requested, // the station the caller names
    Any,       // always station 0, which every module on the line takes
};

// What an answer decodes into.
enum class Decoding {
    None,           // a write's echo: nothing to show
    Readings,       // temperatures in tenths, one per register read
    StationAddress, // the low byte
    ListPosition,   // the low byte, a position in the module's list
    OffsetTenths,   // the signed word
    HardwareNumber, // the unsigned word
    InputType,      // the low byte, an input-type code, as its list position
    Words,          // no value of its own: the registers as sent (Words)
};

// How a write's value is put into the register.
enum class Encoding {
    Word,         // the value's low 16 bits
    HighLowBytes, // the low bytes of value / 256 and value % 256, the sign kept
    Confirmation, // the restart's confirmation value, whatever value is given
};

struct DeviceFunction
{
    FunctionId Id;
    std::int32_t Kind;
    StationRule Station;
    std::uint8_t Code;
    // The first register; for a per-channel function, channel 1's (the
    // channel index is added).
    std::uint16_t Register;
    bool PerChannel;
    // Registers read; 1 for a write.
    std::uint16_t Count;
    Decoding Decode;
    Encoding Encode;
    // For list positions: the number of entries in the module's list.
    int ListSize;

    bool IsWrite() const;
};

const std::vector<DeviceFunction> &Table();
const DeviceFunction &Function(FunctionId id);
// The read of one channel, 1 to 10.
const DeviceFunction &ChannelRead(int channel);
// The read whose answer a kind decodes; none for writes and kinds not in the
// table.
const DeviceFunction *ReadOfKind(std::int32_t kind);

// One request: a function with its station, channel index (0 for channel 1,
// for per-channel functions; -1 addresses the register below channel 1's)
// and, for a write, the value.
struct DeviceRequest
{
    FunctionId Function = FunctionId::ReadAllChannels;
    std::int32_t Station = 0;
    int ChannelIndex = 0;
    std::int32_t Value = 0;
};

// The request's bytes, without the CRC.
ByteArray RequestBytes(const DeviceRequest &request);
// The request as it goes on the line, CRC included.
ByteArray RequestFrame(const DeviceRequest &request);

// The port search's probe as text: a read of the module's identity block at
// station 0, which any module answers whatever its address.
QString SearchProbeText();

// A channel's temperature as the module reports it.
struct Reading
{
    std::int16_t Tenths = 0;
    bool OpenSensor() const;
};

struct DecodedAnswer
{
    // Readings of a temperature read, one per register asked for; an entry is
    // empty when the answer does not carry it.
    std::vector<std::optional<Reading>> Readings;
    // Any other read's value (see Decoding); empty when the answer does not
    // carry it or it is no entry of the module's list.
    std::optional<std::int32_t> Value;
    // Every read's registers as the module sent them, one per register asked
    // for; an entry is empty when the answer does not carry it.
    std::vector<std::optional<std::uint16_t>> Words;
};

// Decodes what the module sent. Only bytes in the answer's data, before its
// two CRC bytes, are values the module sent; an exception answer carries none.
DecodedAnswer Decode(const DeviceFunction &function, const ByteArray &answer);

// What one register decodes into by a single-register read's decoding (see
// Decoding): for a register that came in a block read.
std::optional<std::int32_t> ValueOfWord(const DeviceFunction &function, std::uint16_t word);

} // namespace DeviceFunctions
