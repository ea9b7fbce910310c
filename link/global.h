#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The serial library's line codes.
namespace Global {

struct CodeRow
{
    QString Name;
    std::int16_t Code = 0;
};

constexpr int BaudTableRows = 20;
constexpr int NoBaudCode = -1;

// Filled by InitTables, once per program run.
const std::array<CodeRow, BaudTableRows> &BaudCodeTable();
const std::array<CodeRow, 5> &ParityCodeTable();
const std::array<CodeRow, 4> &DataBitsCodeTable();
const std::array<CodeRow, 2> &StopBitsCodeTable();

void InitTables();
// True once InitTables has run in this program.
bool TablesFilled();
// The library code of a rate, or -1 when the library has none.
std::int32_t GetBaudCode(std::int32_t baudrate);
// The rate in bits per second of a library baud code, 0 for none.
long BaudRateOfCode(int baudCode);

// Parity, data-bits and stop-bits codes as the library defines them.
constexpr std::int16_t P_NONE = 0;
constexpr std::int16_t P_ODD = 8;
constexpr std::int16_t P_EVEN = 24;
constexpr std::int16_t P_MRK = 40;
constexpr std::int16_t P_SPC = 56;
constexpr std::int16_t BIT_5 = 0;
constexpr std::int16_t BIT_6 = 1;
constexpr std::int16_t BIT_7 = 2;
constexpr std::int16_t BIT_8 = 3;
constexpr std::int16_t STOP_1 = 0;
constexpr std::int16_t STOP_2 = 4;

} // namespace Global
