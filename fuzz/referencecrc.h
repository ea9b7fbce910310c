#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// CRC-16/MODBUS written independently of the tool's codec (table-driven where
// the codec shifts bit by bit), so that the fuzz targets judge the codec and
// the decoding against something other than themselves.
namespace ReferenceCrc {

constexpr std::uint16_t Polynomial = 0xA001; // 0x8005 reflected
constexpr std::uint16_t CheckValue = 0x4B37; // CRC of the ASCII digits 1 to 9

inline std::uint16_t Compute(const std::uint8_t *data, std::size_t size)
{
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (std::uint32_t i = 0; i < t.size(); ++i) {
            std::uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1U) ? (crc >> 1) ^ Polynomial : crc >> 1;
            t[i] = static_cast<std::uint16_t>(crc);
        }
        return t;
    }();
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

// True when the last two bytes are the CRC of those before them, low first.
inline bool EndsInCrc(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return false;
    const std::uint16_t crc = Compute(data, size - 2);
    return data[size - 2] == (crc & 0xFF) && data[size - 1] == (crc >> 8);
}

} // namespace ReferenceCrc
