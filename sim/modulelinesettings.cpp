/*
 * Turns the stored list positions into a rate, a parity and stop bits, and works out from them how
 * long one character takes on the line. Raw register words are checked against the list sizes, and
 * the getters repeat that check, so a position out of range falls back to a default instead of
 * reading past an array. Stop bits stay in whole half bits until the character length is summed.
 */
#include "modulelinesettings.h"

#include <algorithm>

namespace {

constexpr int StartBits = 1;
constexpr int DataBits = 8;
constexpr double MicrosecondsPerSecond = 1e6;

template <typename List, typename Value>
int indexIn(const List &list, Value value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

} // namespace

bool ModuleLineSettings::IsValidAddress(std::uint16_t value)
{
    return value >= MinAddress && value <= MaxAddress;
}

bool ModuleLineSettings::IsValidBaudIndex(std::uint16_t value)
{
    return value < BaudRates.size();
}

bool ModuleLineSettings::IsValidStopBitsIndex(std::uint16_t value)
{
    return value < StopHalfBits.size();
}

bool ModuleLineSettings::IsValidParityIndex(std::uint16_t value)
{
    return value < Parities.size();
}

int ModuleLineSettings::BaudIndexOf(long baudRate)
{
    return indexIn(BaudRates, baudRate);
}

int ModuleLineSettings::ParityIndexOf(char parity)
{
    return indexIn(Parities, parity);
}

int ModuleLineSettings::StopBitsIndexOf(int halfBits)
{
    return indexIn(StopHalfBits, halfBits);
}

bool ModuleLineSettings::IsValid() const
{
    return IsValidAddress(Address) && IsValidBaudIndex(BaudIndex) && IsValidStopBitsIndex(StopBitsIndex)
        && IsValidParityIndex(ParityIndex);
}

long ModuleLineSettings::BaudRate() const
{
    return IsValidBaudIndex(BaudIndex) ? BaudRates[BaudIndex] : BaudRates[DefaultBaudIndex];
}

char ModuleLineSettings::Parity() const
{
    return IsValidParityIndex(ParityIndex) ? Parities[ParityIndex] : 'N';
}

int ModuleLineSettings::StopHalfBitsCount() const
{
    return IsValidStopBitsIndex(StopBitsIndex) ? StopHalfBits[StopBitsIndex] : StopHalfBits[0];
}

double ModuleLineSettings::BitsPerCharacter() const
{
    const int parityBits = Parity() == 'N' ? 0 : 1;
    // The division by 2.0 keeps a half stop bit: 3 half bits count as 1.5. One start bit, eight
    // data bits, no parity and 2 half bits give 10.
    return StartBits + DataBits + parityBits + StopHalfBitsCount() / 2.0;
}

std::chrono::microseconds ModuleLineSettings::CharacterTime() const
{
    const double micros = BitsPerCharacter() * MicrosecondsPerSecond / static_cast<double>(BaudRate());
    // The cast cuts off the fraction, so adding 0.5 rounds to the nearest microsecond: 10 bits at
    // 9600 take 1041.67, which becomes 1042.
    return std::chrono::microseconds(static_cast<std::int64_t>(micros + 0.5));
}
