// The mode parser on arbitrary mode texts, old modes and umasks: the first two bytes
// give the old mode, the next two the umask, the rest up to a NUL is the text. Any
// text is either refused or gives permission bits alone, and an octal one gives
// the same bits whatever the old mode was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "messages.h"
#include "numbers.h"

namespace {

struct Call {
    const char *text;
    mode_t mode;
    mode_t mask;
    mode_t result;
};

int parse(void *context)
{
    Call &call = *static_cast<Call *>(context);
    call.result = modeparse(call.text, call.mode, call.mask);
    return 0;
}

// The parser's message for a refused text, kept off the fuzzer's own output.
int quietparse(Call &call)
{
    static FILE *devnull = fopen("/dev/null", "w");
    FILE *saved = stderr;
    stderr = devnull;
    int status = catchfatal(parse, &call);
    stderr = saved;
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    mode_t type = (data[0] & 0x80) ? S_IFDIR : S_IFREG;
    mode_t mode = type | ((data[0] << 8 | data[1]) & 07777);
    mode_t mask = (data[2] << 8 | data[3]) & 0777;
    std::string text(reinterpret_cast<const char *>(data) + 4, size - 4);
    text.resize(strlen(text.c_str()));
    Call call{text.c_str(), mode, mask, 0};
    if (quietparse(call) != 0)
        return 0;
    if ((call.result & ~07777) != 0)
        __builtin_trap();
    if (!text.empty() && strspn(text.c_str(), "01234567") == text.size()) {
        Call other{text.c_str(), type, 0, 0};
        if (quietparse(other) != 0 || other.result != call.result)
            __builtin_trap();
    }
    return 0;
}
