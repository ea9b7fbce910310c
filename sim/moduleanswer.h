#pragma once

#include "bytearray.h"

#include <chrono>
#include <vector>

// What the module puts on the line in reply to one frame. The model decides
// the bytes; whoever drives the line does the timing: a turnaround, then the
// pieces paced at the line rate with Gap of silence between them.
struct ModuleAnswer
{
    std::vector<ByteArray> Pieces;
    std::chrono::milliseconds Gap{0};
    // A babbling module: the bytes go out as fast as the line takes them.
    bool Flood = false;
    // The module drops off the line instead of answering and comes back
    // after Downtime.
    bool HangUp = false;
    std::chrono::milliseconds Downtime{0};

    bool IsSilent() const { return Pieces.empty() && !HangUp; }
    ByteArray Bytes() const
    {
        ByteArray all;
        for (const ByteArray &piece : Pieces)
            all.insert(all.end(), piece.begin(), piece.end());
        return all;
    }
};
