// tr's set parser and translator on arbitrary sets: the first byte picks the
// flags, the two sets run to the first and second newline, the rest (short) is
// translated. Sets holding a backslash are left out, since a bad escape ends the
// process by design.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../../text/tr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    std::string all(reinterpret_cast<const char *>(data) + 1, size - 1);
    size_t first = all.find('\n');
    if (first == std::string::npos)
        return 0;
    size_t second = all.find('\n', first + 1);
    std::string set1 = all.substr(0, first);
    bool two = second != std::string::npos && (data[0] & 8) != 0;
    std::string set2 = two ? all.substr(first + 1, second - first - 1) : "";
    std::string input = all.substr(second == std::string::npos ? first + 1 : second + 1);
    for (const std::string *set : {&set1, &set2})
        if (set->find('\\') != std::string::npos || set->find('\0') != std::string::npos)
            return 0;
    std::string output;
    trsandbox(set1.c_str(), two ? set2.c_str() : nullptr, (data[0] & 1) != 0, (data[0] & 2) != 0,
              (data[0] & 4) != 0, input.data(), input.size(), &output);
    return 0;
}
