/*
 * Builds the register section of the help text as plain lines, from constants and not from a
 * running module. Three functions supply the rows, identity first, then settings, then channels,
 * each row being a register range with its text. The table step lays the rows out, putting two on
 * one line where both fit, and the wrap step breaks longer texts under a hanging indent. No state
 * is kept between calls, so the result depends only on the constants and the width asked for.
 */
#include "registerhelp.h"

#include "framecodec.h"
#include "modbusprotocol.h"
#include "moduleidentity.h"
#include "modulelinesettings.h"
#include "modulelists.h"
#include "modulemodel.h"
#include "moduleregisterbank.h"
#include "moduleregisters.h"

#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace ModuleRegisters;

// Rows are indented by Indent; a short row's neighbour starts at SecondColumn.
constexpr int Indent = 2;
// Counted from 0, so the right-hand row has width - 37 columns to itself, 39 of them at a width of
// 76.
constexpr int SecondColumn = 37;
// Serves twice: between a label and its text, and as the least space left before the right-hand
// row.
constexpr int Gap = 2;
constexpr int AddressDigits = 4;
constexpr int CodeDigits = 2;
constexpr int Hex = 16;
constexpr int Decimal = 10;
constexpr int ByteBits = 8;
constexpr std::uint16_t LowByte = 0xFF;

// One table entry for the registers First to Last, both included; a single register has the two
// equal.
struct Row
{
    std::uint16_t First;
    std::uint16_t Last;
    // Lines break at '\n' and wrap at the width.
    QString Text;
};

// Pads with zeros to at least the digits given and cuts nothing off a longer value. The
// upper-casing covers the digits only, so address() adds its prefix afterwards to keep a small x.
QString hex(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, Hex, QLatin1Char('0')).toUpper();
}

QString address(std::uint16_t reg)
{
    return QStringLiteral("0x") + hex(reg, AddressDigits);
}

// The module's codes as runs, "0-10, 16-23".
QString inputTypeCodes()
{
    QStringList runs;
    // -1 means that no run is open yet, so the close() before the first type adds nothing.
    int first = -1;
    int last = -1;
    const auto close = [&] {
        if (first >= 0)
            runs << (first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    };
    for (const ModuleLists::InputType &type : ModuleLists::InputTypes) {
        // A run goes on only while each code is one above the code before it. Codes 0, 1, 2, 5
        // close "0-2" when 5 arrives and give "0-2, 5" in the end.
        if (first < 0 || type.Code != last + 1) {
            close();
            first = type.Code;
        }
        last = type.Code;
    }
    // The loop closes a run only when the next one starts, so the last run has to be closed here.
    close();
    return runs.join(QStringLiteral(", "));
}

// Keeps the order of the list, because the help shows the names without an index beside them and
// the reader has to count.
QString names(const std::array<const char *, 3> &list)
{
    QStringList all;
    for (const char *name : list)
        all << QString::fromLatin1(name);
    return all.join(u' ');
}

// The request the port search sends to find a module, without its CRC.
QString probeRequest()
{
    // Modbus sends 16-bit fields high byte first, so an area at 0x1234 would go out as 12 34.
    const ByteArray probe{AnyStation, ModbusFunction::ReadHoldingRegisters,
                          static_cast<std::uint8_t>(ProbeArea >> ByteBits), static_cast<std::uint8_t>(ProbeArea & LowByte),
                          static_cast<std::uint8_t>(ProbeAreaCount >> ByteBits),
                          static_cast<std::uint8_t>(ProbeAreaCount & LowByte)};
    return Module1::GetHEXString(probe);
}

// The station address and the baud index depend on the settings in effect, so their rows carry no
// value, while the constant ones print theirs.
std::vector<Row> identityRows()
{
    using namespace ModuleIdentity;
    // Major in the high byte, minor in the low one: 0x0103 is 1.03.
    const QString version = QStringLiteral("%1.%2")
                                .arg(FirmwareVersion >> ByteBits)
                                .arg(FirmwareVersion & LowByte, CodeDigits, Decimal, QLatin1Char('0'));
    return {
        {ModelNumberRegister, ModelNumberRegister, QStringLiteral("model number %1").arg(ModelNumber)},
        {FirmwareVersionRegister, FirmwareVersionRegister,
         QStringLiteral("firmware version 0x%1 (%2)").arg(hex(FirmwareVersion, AddressDigits), version)},
        {ChannelCountRegister, ChannelCountRegister, QStringLiteral("channel count %1").arg(ChannelCount)},
        {StationAddressRegister, StationAddressRegister, QStringLiteral("station address in effect")},
        {BaudIndexRegister, BaudIndexRegister, QStringLiteral("baud index in effect")},
        {ProbeArea, ProbeArea + ProbeAreaCount - 1, QStringLiteral("what the search probe %1 reads").arg(probeRequest())},
    };
}

std::vector<Row> settingRows()
{
    const int baud = ModuleLineSettings::DefaultBaudIndex;
    // A floating-point duration keeps the fraction: 1500 ms would print as 1.5, where whole
    // seconds would give 1.
    const double restartSeconds = std::chrono::duration<double>(ModuleModel::RestartSilence).count();
    return {
        {StationAddress, StationAddress, QStringLiteral("station address")},
        {BaudIndex, BaudIndex,
         QStringLiteral("baud index (list above, %1=%2)").arg(baud).arg(ModuleLists::BaudRateText(baud))},
        {ColdJunction, ColdJunction, QStringLiteral("cold-junction temperature")},
        {HardwareNumber, HardwareNumber,
         QStringLiteral("hardware number (%1)").arg(ModuleRegisterBank::DefaultHardwareNumber)},
        {StopBitsIndex, StopBitsIndex, QStringLiteral("stop-bits index (%1)").arg(names(ModuleLists::StopBitsNames))},
        {ParityIndex, ParityIndex, QStringLiteral("parity index (%1)").arg(names(ModuleLists::ParityNames))},
        {Restart, Restart,
         QStringLiteral("restart: write 0x%1; the module answers, is silent for %2 s, then uses the address, rate, "
                        "stop bits and parity written before")
             .arg(hex(RestartConfirmation, AddressDigits))
             .arg(restartSeconds)},
    };
}

// Each block holds one register per channel, in channel order. The temperature text contains a
// line break, so that row takes at least two lines and is never set beside another.
std::vector<Row> channelRows()
{
    // The range includes its last register, hence the - 1: ten channels from 0x0010 end at 0x0019.
    // The sum is an int and needs the cast back to 16 bits.
    const auto last = [](std::uint16_t first) { return static_cast<std::uint16_t>(first + ChannelCount - 1); };
    const QString channels = QStringLiteral("channels 1-%1").arg(ChannelCount);
    return {
        {Channel1, last(Channel1),
         QStringLiteral("%1, tenths of a degree, offset included;\n%2 (0x%3) for an open sensor")
             .arg(channels)
             .arg(OpenSensor)
             .arg(hex(static_cast<std::uint16_t>(OpenSensor), AddressDigits))},
        {InputType1, last(InputType1), QStringLiteral("input types of %1 (%2)").arg(channels, inputTypeCodes())},
        {Offset1, last(Offset1),
         QStringLiteral("offsets of %1, tenths, %2 to %3")
             .arg(channels)
             .arg(ModuleRegisterBank::MinOffset)
             .arg(ModuleRegisterBank::MaxOffset)},
    };
}

// Words fill each line up to the width; the first line starts with head,
// the others as far in.
QStringList wrap(const QString &head, const QString &text, int width)
{
    const QString indent(head.size(), u' ');
    QStringList lines;
    QString line = head;
    // An empty text still splits into one empty paragraph, so the result has at least one line,
    // the head itself.
    for (const QString &paragraph : text.split(u'\n')) {
        bool fresh = true;
        for (const QString &word : paragraph.split(u' ')) {
            // The 1 is the space before the word. At width 20 a line of 14 takes a word of 5 but
            // not one of 6. The first word of a line is not tested, so one that is too long
            // overflows and leaves no empty line behind.
            if (!fresh && line.size() + 1 + word.size() > width) {
                lines << line;
                line = indent;
                fresh = true;
            }
            line += (fresh ? QString() : QStringLiteral(" ")) + word;
            fresh = false;
        }
        lines << line;
        line = indent;
    }
    return lines;
}

QString label(const Row &row)
{
    return row.First == row.Last ? address(row.First) : address(row.First) + u'-' + address(row.Last);
}

QStringList rowLines(const Row &row, int column, int width)
{
    // The head sets the hanging indent: two columns, a six-character address and the gap make
    // further lines start at column 10, or at 17 after a range.
    return wrap(QString(column, u' ') + label(row) + QString(Gap, u' '), row.Text, width);
}

QStringList tableLines(const std::vector<Row> &rows, int width)
{
    QStringList lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QStringList left = rowLines(rows[i], Indent, width);
        // A row can stand on the left only if it is a single line of at most 35 characters, which
        // leaves the gap before column 37, and if another row follows.
        if (left.size() == 1 && left.first().size() + Gap <= SecondColumn && i + 1 < rows.size()) {
            // The neighbour is tried without indent in the columns that remain. If it needs more
            // than one line, the left row is printed alone and the neighbour gets its own turn as
            // a left row.
            const QStringList right = rowLines(rows[i + 1], 0, width - SecondColumn);
            if (right.size() == 1) {
                lines << left.first().leftJustified(SecondColumn) + right.first();
                // The neighbour is printed already, so the loop must step over it.
                ++i;
                continue;
            }
        }
        lines << left;
    }
    return lines;
}

} // namespace

QString RegisterHelp::Text(int width)
{
    std::vector<Row> rows = identityRows();
    const std::vector<Row> settings = settingRows();
    const std::vector<Row> channels = channelRows();
    // The groups are joined before the layout, so the last row of one may share a line with the
    // first row of the next.
    rows.insert(rows.end(), settings.begin(), settings.end());
    rows.insert(rows.end(), channels.begin(), channels.end());
    const QString heading = QStringLiteral("Registers (function %1 reads 1 to %2 of them, %3 writes one):")
                                .arg(hex(ModbusFunction::ReadHoldingRegisters, CodeDigits))
                                .arg(ModuleModel::MaxReadCount)
                                .arg(hex(ModbusFunction::WriteSingleRegister, CodeDigits));
    const QString exceptions =
        QStringLiteral("Temperatures are read-only. Exceptions: %1 unknown function, %2 unknown or read-only "
                       "register, %3 a value the module cannot hold (nothing changes).")
            .arg(hex(ModbusException::IllegalFunction, CodeDigits), hex(ModbusException::IllegalDataAddress, CodeDigits),
                 hex(ModbusException::IllegalDataValue, CodeDigits));
    return (QStringList{heading} + tableLines(rows, width) + wrap(QString(), exceptions, width)).join(u'\n');
}
