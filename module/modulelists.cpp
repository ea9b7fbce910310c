/*
 * Translates between list positions and the module's codes or rates by linear search of the
 * constant tables.
 */
#include "modulelists.h"

namespace ModuleLists {

std::optional<std::uint8_t> InputTypeCode(int position)
{
    if (position < 0 || position >= static_cast<int>(InputTypes.size()))
        return std::nullopt;
    return InputTypes[static_cast<std::size_t>(position)].Code;
}

std::optional<int> InputTypePosition(std::uint8_t code)
{
    // Position and code part after the unused codes: code 16 (K) is at position 11, while code 12
    // gives none.
    for (std::size_t i = 0; i < InputTypes.size(); ++i) {
        if (InputTypes[i].Code == code)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<int> BaudIndexOf(std::int32_t rate)
{
    for (std::size_t i = 0; i < BaudRates.size(); ++i) {
        if (BaudRates[i] == rate)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

QString BaudRateText(int index)
{
    // Unlike the lookups above, an index outside the list throws.
    return QString::number(BaudRates.at(static_cast<std::size_t>(index)));
}

} // namespace ModuleLists
