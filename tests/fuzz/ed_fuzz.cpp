// ed running a random command script on an empty buffer, inside the process:
// no sanitizer report and no hang.
#include <cstddef>
#include <cstdint>

#include "../../text/ed.h"
#include "sed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Long scripts only slow the platform's matcher down; they find nothing new.
    if (size > 2048 || regexblowup(data, size))
        return 0;
    edsandbox(reinterpret_cast<const char *>(data), size);
    return 0;
}
