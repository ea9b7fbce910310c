/*
 * Turns a request into the bytes of a Modbus frame and an answer's bytes back into values, both
 * driven by one constant table. A request's function id picks its row; the row's station rule,
 * register, per-channel flag and encoding decide the bytes sent, and its count and decoding decide
 * how the answer is read. Register values are taken from an answer through dataWord and dataByte,
 * so bounds and exception answers are handled in one place. Rows are looked up by position, which
 * makes their order part of the contract.
 */
#include "devicefunctions.h"

#include "framecodec.h"
#include "modbusprotocol.h"
#include "modulelists.h"
#include "moduleregisters.h"

#include <stdexcept>

namespace DeviceFunctions {

namespace {

using namespace ModuleRegisters;
using ModbusFunction::ReadHoldingRegisters;
using ModbusFunction::WriteSingleRegister;

// A read's first register stands after station, function and byte count.
constexpr int SingleRegisterPosition = 3;
constexpr int BitsPerByte = 8;
constexpr std::uint16_t LowByteMask = 0xFF;
// Used with / and % rather than a shift, because the two differ below zero: -1 / 256 is 0, while
// -1 shifted right by eight stays -1.
constexpr std::int32_t HighByteDivisor = 256;

// The sizes come from the lists themselves, so the bound ValueOfWord checks follows when a list
// gains an entry.
constexpr int BaudListSize = static_cast<int>(ModuleLists::BaudRates.size());
constexpr int StopBitsListSize = static_cast<int>(ModuleLists::StopBitsNames.size());
constexpr int ParityListSize = static_cast<int>(ModuleLists::ParityNames.size());
// Station address, baud index, cold junction, hardware number, stop bits,
// parity: one stretch of registers.
constexpr auto SettingsBlockCount = static_cast<std::uint16_t>(ParityIndex - StationAddress + 1);

// The channel is fixed in the row: channel 3 reads Channel1 + 2 and the request's ChannelIndex is
// ignored. The kind is passed in because the kinds have gaps: channel 4 is 25, channel 5 is 27.
constexpr DeviceFunction channelRead(FunctionId id, std::int32_t kind, int channel)
{
    return {id, kind, StationRule::Requested, ReadHoldingRegisters,
            static_cast<std::uint16_t>(Channel1 + channel - 1), false, 1, Decoding::Readings, Encoding::Word, 0};
}

// A ListPosition row must give its listSize: with the default 0, ValueOfWord would refuse every
// position.
constexpr DeviceFunction read(FunctionId id, std::int32_t kind, std::uint16_t reg, Decoding decode, int listSize = 0,
                              bool perChannel = false)
{
    return {id, kind, StationRule::Requested, ReadHoldingRegisters, reg, perChannel, 1, decode, Encoding::Word,
            listSize};
}

// ProgramOnly keeps ReadOfKind from returning the row, and Words leaves the answer's Value empty.
// A caller decodes each register with ValueOfWord and the row of its single read.
constexpr DeviceFunction blockRead(FunctionId id, std::uint16_t first, std::uint16_t count)
{
    return {id, ProgramOnly, StationRule::Requested, ReadHoldingRegisters, first, false, count, Decoding::Words,
            Encoding::Word, 0};
}

// The count of 1 does not go on the line; a write's last word is its value.
constexpr DeviceFunction write(FunctionId id, std::uint16_t reg, bool perChannel = false,
                               StationRule station = StationRule::Requested, Encoding encode = Encoding::Word)
{
    return {id, WriteOnly, station, WriteSingleRegister, reg, perChannel, 1, Decoding::None, encode, 0};
}

// Rows in the order of FunctionId.
const std::vector<DeviceFunction> Rows{
    channelRead(FunctionId::ReadChannel1, Channel1Kind, 1),
    channelRead(FunctionId::ReadChannel2, Channel2Kind, 2),
    channelRead(FunctionId::ReadChannel3, Channel3Kind, 3),
    channelRead(FunctionId::ReadChannel4, Channel4Kind, 4),
    channelRead(FunctionId::ReadChannel5, Channel5Kind, 5),
    channelRead(FunctionId::ReadChannel6, Channel6Kind, 6),
    channelRead(FunctionId::ReadChannel7, Channel7Kind, 7),
    channelRead(FunctionId::ReadChannel8, Channel8Kind, 8),
    channelRead(FunctionId::ReadChannel9, Channel9Kind, 9),
    channelRead(FunctionId::ReadChannel10, Channel10Kind, 10),
    {FunctionId::ReadAllChannels, AllChannelsKind, StationRule::Requested, ReadHoldingRegisters, Channel1, false,
     static_cast<std::uint16_t>(ChannelCount), Decoding::Readings, Encoding::Word, 0},
    {FunctionId::ReadColdJunction, ColdJunctionKind, StationRule::Requested, ReadHoldingRegisters, ColdJunction,
     false, 1, Decoding::Readings, Encoding::Word, 0},
    read(FunctionId::ReadStationAddress, StationAddressKind, StationAddress, Decoding::StationAddress),
    // The module takes the address as two bytes worked out from the number
    // typed, whatever its sign; 0 to 65535 give the address's own bytes.
    write(FunctionId::WriteStationAddress, StationAddress, false, StationRule::Requested, Encoding::HighLowBytes),
    read(FunctionId::ReadBaudIndex, BaudKind, BaudIndex, Decoding::ListPosition, BaudListSize),
    write(FunctionId::WriteBaudIndex, BaudIndex),
    read(FunctionId::ReadStopBits, StopBitsKind, StopBitsIndex, Decoding::ListPosition, StopBitsListSize),
    write(FunctionId::WriteStopBits, StopBitsIndex),
    read(FunctionId::ReadParity, ParityKind, ParityIndex, Decoding::ListPosition, ParityListSize),
    write(FunctionId::WriteParity, ParityIndex),
    read(FunctionId::ReadOffset, OffsetKind, Offset1, Decoding::OffsetTenths, 0, true),
    // Calibration goes to station 0: every module on the line takes it,
    // whatever address it has been given.
    write(FunctionId::WriteOffset, Offset1, true, StationRule::Any),
    read(FunctionId::ReadInputType, InputTypeKind, InputType1, Decoding::InputType, 0, true),
    write(FunctionId::WriteInputType, InputType1, true),
    read(FunctionId::ReadHardwareNumber, HardwareNumberKind, HardwareNumber, Decoding::HardwareNumber),
    write(FunctionId::Restart, ModuleRegisters::Restart, false, StationRule::Requested, Encoding::Confirmation),
    blockRead(FunctionId::ReadSettingsBlock, StationAddress, SettingsBlockCount),
    blockRead(FunctionId::ReadInputTypeBlock, InputType1, static_cast<std::uint16_t>(ChannelCount)),
    blockRead(FunctionId::ReadOffsetBlock, Offset1, static_cast<std::uint16_t>(ChannelCount)),
    // No button sends it: a program's row, as the block reads are.
    {FunctionId::WriteOffsetAtStation, ProgramOnly, StationRule::Requested, WriteSingleRegister, Offset1, true, 1,
     Decoding::None, Encoding::Word, 0},
};

std::uint8_t lowByte(std::int64_t value)
{
    return static_cast<std::uint8_t>(value & LowByteMask);
}

// Value is ignored for a confirmation, so a restart request needs none.
std::uint16_t encodedValue(const DeviceFunction &function, std::int32_t value)
{
    if (function.Encode == Encoding::Confirmation)
        return RestartConfirmation;
    // For 300 the bytes are 1 and 44, 0x012C, the same as the plain word. They part below zero: -1
    // gives 0 and -1, so 0x00FF, where the plain word would be 0xFFFF.
    if (function.Encode == Encoding::HighLowBytes)
        return static_cast<std::uint16_t>(lowByte(value / HighByteDivisor) << BitsPerByte
                                          | lowByte(value % HighByteDivisor));
    // A negative value goes out in two's complement: -5 becomes 0xFFFB, which the signed cast in
    // ValueOfWord turns back into -5.
    return static_cast<std::uint16_t>(value);
}

// High byte first, as Modbus sends its registers: 0x1234 goes out as 0x12, 0x34.
void appendWord(ByteArray &bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word >> BitsPerByte));
    bytes.push_back(static_cast<std::uint8_t>(word & LowByteMask));
}

// Only bytes in the answer's data, before its two CRC bytes, are values the
// module sent; an exception answer carries none.
bool isExceptionAnswer(const ByteArray &answer)
{
    // The size is tested first, so an answer too short for a function byte is not read past its
    // end.
    return answer.size() > ModbusFrame::FunctionPosition
        && (answer[ModbusFrame::FunctionPosition] & ModbusException::ErrorFlag) != 0;
}

std::optional<std::uint8_t> dataByte(const ByteArray &answer, int position)
{
    // Subtracted as signed numbers: an empty answer gives an end below zero and so holds no data,
    // where an unsigned difference would wrap to a huge one. With 7 bytes the end is 5, so
    // positions 3 and 4 still hold a register.
    const auto dataEnd = static_cast<int>(answer.size()) - static_cast<int>(ModbusFrame::CrcLength);
    if (isExceptionAnswer(answer) || position < 0 || position >= dataEnd)
        return std::nullopt;
    return answer[static_cast<std::size_t>(position)];
}

// The big-endian register whose high byte stands at position.
std::optional<std::int16_t> dataWord(const ByteArray &answer, int position)
{
    const auto high = dataByte(answer, position);
    const auto low = dataByte(answer, position + 1);
    // Half a register is no value: when the answer stops after the high byte, the whole word is
    // empty.
    if (!high || !low)
        return std::nullopt;
    // The sign comes from the joined 16 bits, not from either byte: 0xFF and 0x9C make 0xFF9C,
    // which is -100.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(*high << BitsPerByte | *low));
}

std::optional<std::int32_t> decodedValue(const DeviceFunction &function, const ByteArray &answer)
{
    if (const auto word = dataWord(answer, SingleRegisterPosition))
        return ValueOfWord(function, static_cast<std::uint16_t>(*word));
    return std::nullopt;
}

// The station a request goes on the line to, as the station byte holds it.
std::uint8_t requestStation(const DeviceRequest &request)
{
    if (Function(request.Function).Station == StationRule::Any)
        return AnyStation;
    // Only the low byte goes on the line: 300 reaches station 0x2C.
    return lowByte(request.Station);
}

// For a per-channel function the index counts from 0: index 2 on ReadOffset gives Offset1 + 2,
// channel 3's register. Other functions ignore it.
std::uint16_t requestRegister(const DeviceRequest &request)
{
    const DeviceFunction &function = Function(request.Function);
    const int offset = function.PerChannel ? request.ChannelIndex : 0;
    return static_cast<std::uint16_t>(function.Register + offset);
}

} // namespace

// Told by the function code and not by the kind: WriteOffsetAtStation is a write although its kind
// is ProgramOnly.
bool DeviceFunction::IsWrite() const
{
    return Code == WriteSingleRegister;
}

bool Reading::OpenSensor() const
{
    // The qualification is needed: inside this method the bare name means the method itself.
    return Tenths == ModuleRegisters::OpenSensor;
}

// The rows are built during static initialisation, so another file's static initialisers must not
// use them: they may run first.
const std::vector<DeviceFunction> &Table()
{
    return Rows;
}

// The id's number is the row's position, so a new id and its row must be added at the same place
// in both lists. The row's own Id is not compared here; an id past the table's end throws
// std::out_of_range.
const DeviceFunction &Function(FunctionId id)
{
    return Rows.at(static_cast<std::size_t>(id));
}

// Relies on the ten channel reads standing first in the table, channel 1 at row 0. Without the
// upper check, channel 11 would quietly return the row that reads all channels.
const DeviceFunction &ChannelRead(int channel)
{
    if (channel < 1 || channel > ChannelCount)
        throw std::out_of_range("no such channel");
    return Rows.at(static_cast<std::size_t>(channel - 1));
}

const DeviceFunction *ReadOfKind(std::int32_t kind)
{
    // Many rows share WriteOnly or ProgramOnly, and the search below would return the first of
    // them, a write or a block read. The other kinds stand in one row each.
    if (kind == WriteOnly || kind == Detecting || kind == ProgramOnly)
        return nullptr;
    for (const DeviceFunction &function : Rows) {
        if (function.Kind == kind)
            return &function;
    }
    return nullptr;
}

// Six bytes for every function: station, function code, register and a last word, which is the
// value for a write and the number of registers for a read.
ByteArray RequestBytes(const DeviceRequest &request)
{
    const DeviceFunction &function = Function(request.Function);
    ByteArray bytes{requestStation(request), function.Code};
    appendWord(bytes, requestRegister(request));
    appendWord(bytes, function.IsWrite() ? encodedValue(function, request.Value) : function.Count);
    return bytes;
}

ByteArray RequestFrame(const DeviceRequest &request)
{
    return Module1::FrameWithCRC(RequestBytes(request));
}

QString SearchProbeText()
{
    ByteArray bytes{AnyStation, ReadHoldingRegisters};
    appendWord(bytes, ProbeArea);
    appendWord(bytes, ProbeAreaCount);
    return Module1::GetHEXString(bytes);
}

// Words has one entry per register asked for, even when the answer is short or an exception; what
// is missing is an empty entry, so positions still match registers. Station, function code and CRC
// are not compared with the request here.
DecodedAnswer Decode(const DeviceFunction &function, const ByteArray &answer)
{
    DecodedAnswer decoded;
    if (function.IsWrite())
        return decoded;
    for (int k = 0; k < function.Count; ++k) {
        // Register k starts two bytes after the one before it: with ten channels the high bytes
        // stand at 3, 5 and so on up to 21.
        const auto word = dataWord(answer, SingleRegisterPosition + static_cast<int>(ModbusFrame::BytesPerRegister) * k);
        decoded.Words.push_back(word ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*word)) : std::nullopt);
        if (function.Decode == Decoding::Readings)
            decoded.Readings.push_back(word ? std::optional<Reading>(Reading{*word}) : std::nullopt);
    }
    if (function.Decode != Decoding::Readings)
        decoded.Value = decodedValue(function, answer);
    return decoded;
}

// Where only the low byte counts, the high byte is dropped without complaint: 0x0105 as a station
// address is 5.
std::optional<std::int32_t> ValueOfWord(const DeviceFunction &function, std::uint16_t word)
{
    const auto low = static_cast<std::uint8_t>(word & LowByteMask);
    switch (function.Decode) {
    case Decoding::StationAddress:
        return low;
    case Decoding::ListPosition:
        // Positions count from 0, so a list of three entries takes 0 to 2 and a 3 gives no value.
        if (low >= function.ListSize)
            return std::nullopt;
        return low;
    case Decoding::OffsetTenths:
        return static_cast<std::int16_t>(word);
    case Decoding::HardwareNumber:
        return word;
    case Decoding::InputType:
        return ModuleLists::InputTypePosition(low);
    case Decoding::None:
    case Decoding::Readings:
    case Decoding::Words:
        // These describe a whole answer, not one register, so a single word has no value under
        // them.
        break;
    }
    return std::nullopt;
}


} // namespace DeviceFunctions
