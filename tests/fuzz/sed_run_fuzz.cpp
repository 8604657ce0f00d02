// sed compiling and running a short script over a short input: the first byte
// picks -E and -n, the script runs up to the first NUL byte, the input follows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../../text/sed.h"
#include "sed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Long inputs only slow the platform's matcher down, they find nothing new.
    if (size == 0 || size > 512 || regexblowup(data, size))
        return 0;
    bool extended = (data[0] & 1) != 0, quiet = (data[0] & 2) != 0;
    const char *script = reinterpret_cast<const char *>(data + 1);
    size_t rest = size - 1;
    const char *nul = static_cast<const char *>(memchr(script, '\0', rest));
    size_t scriptlength = nul == nullptr ? rest : static_cast<size_t>(nul - script);
    const char *input = nul == nullptr ? script + rest : nul + 1;
    size_t inputlength = script + rest - input;
    sedsandbox(script, scriptlength, input, inputlength, extended, quiet, false);
    return 0;
}
