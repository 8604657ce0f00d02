// uudecode's header parse and both decoders over a text in a buffer of exactly
// its size, decoding into memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "../../text/uudecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
    memcpy(text.get(), data, size);
    std::string output;
    uudecodesandbox(text.get(), size, &output);
    return 0;
}
