// What the sed fuzz targets leave out.
#pragma once

#include <cstddef>
#include <cstdint>

// The platform's regcomp copies the expression tree for every "+" and every
// interval, and stacked quantifiers ("a****") cost it time exponentially, so
// such chains exhaust memory or time inside the C library itself; those
// inputs say nothing about sed and are skipped.
inline bool regexblowup(const uint8_t *data, size_t size)
{
    int pluses = 0, intervals = 0, digits = 0, stacked = 0;
    for (size_t i = 0; i < size; i++) {
        uint8_t c = data[i];
        pluses += c == '+';
        intervals += c == '{';
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        stacked = c == '*' || c == '+' || c == '?' ? stacked + 1 : 0;
        if (pluses > 4 || intervals > 3 || (intervals > 0 && digits > 2) || stacked > 3)
            return true;
    }
    return false;
}
