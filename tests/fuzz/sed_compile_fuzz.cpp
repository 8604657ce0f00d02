// The sed script compiler on arbitrary script text: the first byte picks
// extended expressions, the rest is the script.
#include <cstddef>
#include <cstdint>

#include "../../text/sed.h"
#include "sed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || regexblowup(data, size))
        return 0;
    bool extended = (data[0] & 1) != 0;
    sedsandbox(reinterpret_cast<const char *>(data + 1), size - 1, nullptr, 0, extended, false, true);
    return 0;
}
