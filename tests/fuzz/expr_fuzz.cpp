// expr over argument vectors: the input split at NUL bytes, one token per word.
#include <cstddef>
#include <cstdint>

#include "../../text/expr.h"
#include "argv_fuzz.h"
#include "sed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The platform's regcomp is slow on long or stacked patterns; that is not expr.
    if (size > 512 || regexblowup(data, size))
        return 0;
    FuzzArgv args("expr", data, size);
    exprsandbox(args.argc(), args.argv.data());
    return 0;
}
