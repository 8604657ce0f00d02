// xargs's tokenizer over arbitrary input, with and without an -E string taken
// from the input's first line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "../../sys/xargs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A heap copy of exactly the input's size, so a read past it is reported.
    std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    memcpy(bytes.get(), data, size);
    xargstokens(bytes.get(), size, nullptr);
    const char *newline = static_cast<const char *>(memchr(bytes.get(), '\n', size));
    if (newline != nullptr) {
        std::string eofstr(bytes.get(), size_t(newline - bytes.get()));
        size_t rest = size - size_t(newline - bytes.get()) - 1;
        xargstokens(newline + 1, rest, eofstr.c_str());
    }
    return 0;
}
