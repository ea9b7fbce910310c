/*
 * Pairs the text of each baud rate, parity, data-bits and stop-bits setting with its library code,
 * and turns rates into codes and back. The rows sit in one shared static object that InitTables
 * fills once. The accessors call InitTables themselves and both conversions go through
 * BaudCodeTable, so callers need no set order of calls.
 */
#include "global.h"

namespace Global {

namespace {

// The rates in the order of their library codes 0 to 19.
constexpr int BaudRates[BaudTableRows] = {
    50, 75, 110, 134, 150, 300, 600, 1200, 1800, 2400,
    4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600,
};

struct Tables
{
    std::array<CodeRow, BaudTableRows> baud;
    std::array<CodeRow, 5> parity;
    std::array<CodeRow, 4> dataBits;
    std::array<CodeRow, 2> stopBits;
    bool filled = false;
};

Tables &tables()
{
    static Tables t;
    return t;
}

void fillBaudTable(std::array<CodeRow, BaudTableRows> &rows)
{
    // The index is the code: 9600 stands at index 12, so its row is "9600" with code 12.
    // Reordering BaudRates would change the codes.
    for (int i = 0; i < BaudTableRows; ++i)
        rows[i] = {QString::number(BaudRates[i]), static_cast<std::int16_t>(i)};
}

} // namespace

void InitTables()
{
    Tables &t = tables();
    if (t.filled)
        return;
    fillBaudTable(t.baud);
    // The rows do not follow the codes' numeric order (0, 24, 8, 40, 56), so a code must be read
    // from its row, never taken from the index.
    t.parity = {{{QStringLiteral("None"), P_NONE},
                 {QStringLiteral("Even"), P_EVEN},
                 {QStringLiteral("Odd"), P_ODD},
                 {QStringLiteral("Mark"), P_MRK},
                 {QStringLiteral("Space"), P_SPC}}};
    t.dataBits = {{{QStringLiteral("5"), BIT_5},
                   {QStringLiteral("6"), BIT_6},
                   {QStringLiteral("7"), BIT_7},
                   {QStringLiteral("8"), BIT_8}}};
    t.stopBits = {{{QStringLiteral("1"), STOP_1}, {QStringLiteral("2"), STOP_2}}};
    t.filled = true;
}

bool TablesFilled()
{
    return tables().filled;
}

// The accessors fill the tables on first use, so that a lookup made before any
// channel exists still sees the real rows rather than empty names.
const std::array<CodeRow, BaudTableRows> &BaudCodeTable()
{
    InitTables();
    return tables().baud;
}

const std::array<CodeRow, 5> &ParityCodeTable()
{
    InitTables();
    return tables().parity;
}

const std::array<CodeRow, 4> &DataBitsCodeTable()
{
    InitTables();
    return tables().dataBits;
}

const std::array<CodeRow, 2> &StopBitsCodeTable()
{
    InitTables();
    return tables().stopBits;
}

std::int32_t GetBaudCode(std::int32_t baudrate)
{
    for (const CodeRow &row : BaudCodeTable()) {
        // The row holds its rate only as text, so it is parsed back: 9600 gives 12, while 9601
        // matches no row.
        if (row.Name.toInt() == baudrate)
            return row.Code;
    }
    return NoBaudCode;
}

long BaudRateOfCode(int baudCode)
{
    for (const CodeRow &row : BaudCodeTable()) {
        if (row.Code == baudCode)
            return row.Name.toLong();
    }
    // Cannot be mistaken for a rate, the lowest being 50.
    return 0;
}

} // namespace Global
