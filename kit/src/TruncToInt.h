#pragma once

#include <limits>

// Truncation towards zero into int; values beyond the int range saturate and NaN gives 0,
// so no input reaches the undefined float-to-int conversion.
inline int TruncToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
