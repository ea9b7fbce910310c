#pragma once

#include <cmath>

// The module's tools round a half to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -0.5 -> 0): time-outs, station addresses and offsets are all rounded so.
// Worked out explicitly rather than through the floating-point rounding mode,
// which another library could have changed.
inline double RoundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0))
        return lower + 1.0;
    return lower;
}
