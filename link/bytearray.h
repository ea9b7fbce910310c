#pragma once

#include <cstdint>
#include <vector>

// Frames, answers and receive buffers: a zero-based array of bytes whose
// length is its upper bound plus one.
using ByteArray = std::vector<std::uint8_t>;
