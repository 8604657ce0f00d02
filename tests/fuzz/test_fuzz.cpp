// test over argument vectors: the input split at NUL bytes, one argument per word,
// under both names.
#include <cstddef>
#include <cstdint>

#include "../../sys/test.h"
#include "argv_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0;
    FuzzArgv test("test", data, size);
    testsandbox(test.argc(), test.argv.data());
    FuzzArgv bracket("[", data, size);
    testsandbox(bracket.argc(), bracket.argv.data());
    return 0;
}
