#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

// Line faults the simulated module can be told to commit, for tests of how
// the tool copes with a bad line.
enum class ModuleFault {
    None,
    Drop,      // the request is carried out, the answer is lost
    BadCrc,    // the answer's CRC is corrupted
    Split,     // the answer arrives in two pieces with SplitGap between them
    Exception, // an exception answer with ExceptionCode; nothing is carried out
    Stray,     // stray bytes before and after the answer
    Flood,     // FloodBytes of noise instead of the answer
    HangUp,    // the line goes dead for Downtime instead of an answer
};

struct ModuleFaultSetting
{
    static constexpr std::chrono::milliseconds DefaultSplitGap{50};
    static constexpr std::uint8_t DefaultExceptionCode = 0x04; // server device failure
    static constexpr std::size_t DefaultFloodBytes = 32768;
    static constexpr std::size_t MaxFloodBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds DefaultDowntime{3000};
    static constexpr std::chrono::milliseconds MaxArgumentMs{600000};

    ModuleFault Mode = ModuleFault::None;
    std::chrono::milliseconds SplitGap = DefaultSplitGap;
    std::uint8_t ExceptionCode = DefaultExceptionCode;
    std::size_t FloodBytes = DefaultFloodBytes;
    std::chrono::milliseconds Downtime = DefaultDowntime;

    // "none", "drop", "bad-crc", "split[:gap ms]", "exception[:code]",
    // "stray", "flood[:bytes]", "hangup[:downtime ms]"; nullopt for anything
    // else, including an argument to a mode that takes none.
    static std::optional<ModuleFaultSetting> Parse(const QString &text);
    QString ToString() const;
};
