// What the sed fuzz targets leave out.
#pragma once

#include <cstddef>
#include <cstdint>

// The platform's regcomp copies the expression tree for every "+" and every
// interval, so chains of them exhaust memory inside the C library itself;
// such inputs say nothing about sed and are skipped.
inline bool regexblowup(const uint8_t *data, size_t size)
{
    int pluses = 0, intervals = 0, digits = 0;
    for (size_t i = 0; i < size; i++) {
        uint8_t c = data[i];
        pluses += c == '+';
        intervals += c == '{';
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (pluses > 4 || intervals > 3 || (intervals > 0 && digits > 2))
            return true;
    }
    return false;
}
