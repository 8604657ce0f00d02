// printf over a format and its arguments: the input split at NUL bytes, the
// first word the format.
#include <cstddef>
#include <cstdint>

#include "../../text/printf.h"
#include "argv_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512 || hugenumber(data, size))
        return 0;
    FuzzArgv args("printf", data, size);
    printfsandbox(args.argc(), args.argv.data());
    return 0;
}
