// nl's options (the first line, words split at NULs) over the rest of the input, read
// once in tiny blocks, which sends every line longer than 16 bytes through the
// streaming path, and once in large ones: both runs must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../text/nl.h"
#include "argv_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const uint8_t *newline = static_cast<const uint8_t *>(memchr(data, '\n', size));
    size_t argsize = newline != nullptr ? static_cast<size_t>(newline - data) : size;
    // A wide -w only measures how fast memory takes blanks.
    if (hugenumber(data, argsize))
        return 0;
    FuzzArgv args("nl", data, argsize);
    size_t rest = newline != nullptr ? size - argsize - 1 : 0;
    std::string input(reinterpret_cast<const char *>(data) + (size - rest), rest);
    std::string small, large;
    int smallstatus = nlsandbox(args.argc(), args.argv.data(), input.data(), input.size(), 16, &small);
    int largestatus = nlsandbox(args.argc(), args.argv.data(), input.data(), input.size(), 65536, &large);
    if (smallstatus != largestatus || small != large)
        abort();
    return 0;
}
