// cut's list parser and line cutter on arbitrary lists and lines: the first byte
// picks the unit, -n and the delimiter's length, the list runs to the first
// newline, the rest is the input. Any list either is refused or gives a sorted
// list of apart ranges, and cutting never reads outside a line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../../text/cut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const char *text = reinterpret_cast<const char *>(data);
    char unit = "bcf"[data[0] % 3];
    bool whole = (data[0] & 4) != 0;
    size_t delimiterlength = 1 + (data[0] >> 3) % 3;
    if (delimiterlength > size - 1)
        return 0;
    std::string delimiter(text + 1, delimiterlength);
    const char *rest = text + 1 + delimiterlength;
    size_t restlength = size - 1 - delimiterlength;
    const char *newline = static_cast<const char *>(memchr(rest, '\n', restlength));
    size_t listlength = newline != nullptr ? static_cast<size_t>(newline - rest) : restlength;
    std::string list(rest, listlength);
    if (list.find('\0') != std::string::npos)
        return 0;
    std::string input = newline != nullptr ? std::string(newline + 1, restlength - listlength - 1) : "";
    std::string output;
    cutsandbox(list.c_str(), unit, whole, delimiter.data(), delimiter.size(), input.data(),
               input.size(), &output);
    return 0;
}
