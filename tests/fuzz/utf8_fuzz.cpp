// The UTF-8 decoder, the counters and the rune stream reader over arbitrary bytes:
// no read past the input, and every reading of the bytes agrees with the others.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runes.h"
#include "utf8.h"

namespace {

void require(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that any read past the end is caught.
    std::vector<char> bytes(data, data + size);
    const char *p = bytes.data();

    // Step by step: each step uses at most what is left and yields a sound code point.
    std::vector<CodePoint> decoded;
    size_t at = 0;
    size_t cutoff = 0;
    while (at < size) {
        CodePoint cp = -7;
        size_t used = charntorune(&cp, p + at, size - at);
        require(used <= size - at);
        require(used <= UTF8MAXBYTES);
        if (used == 0) {
            require(cp == -7);
            require(utf8complete(p + at, size - at) == 0);
            cutoff = size - at;
            break;
        }
        require(utf8complete(p + at, size - at) == 1);
        require(cp == RUNEERROR || runeutf8len(cp) == used);
        char again[4];
        size_t length = runetoutf8(again, cp);
        require(length == runeutf8len(cp) && length > 0);
        if (cp != RUNEERROR)
            require(memcmp(again, p + at, used) == 0);
        // The classes and case mappings take every decoded code point.
        runeisalpha(cp);
        runeispunct(cp);
        runeisspace(cp);
        require(runeutf8len(runetoupper(cp)) > 0);
        require(runeutf8len(runetolower(cp)) > 0);
        decoded.push_back(cp);
        at += used;
    }

    std::vector<CodePoint> memory(size + 1);
    require(utf8decodemem(p, size, memory.data()) == decoded.size());
    // An empty vector's data() may be null, which memcmp must not see.
    require(decoded.empty() ||
            memcmp(memory.data(), decoded.data(), decoded.size() * sizeof(CodePoint)) == 0);
    require(utf8memcount(p, size) == decoded.size());
    size_t beforenul = 0;
    while (beforenul < decoded.size() && decoded[beforenul] != 0)
        beforenul++;
    require(utf8ncount(p, size) == beforenul);

    // As a string: up to the first NUL byte, with its own terminator.
    std::vector<char> string(bytes);
    string.push_back('\0');
    size_t count = utf8count(string.data());
    std::vector<CodePoint> fromstring(strlen(string.data()) + 1);
    require(utf8decodestr(string.data(), fromstring.data()) == count);
    require(fromstring[count] == 0);

    // The stream reader: the same characters, a cut-off tail as one U+FFFD, every byte counted.
    FILE *stream = fmemopen(bytes.data(), size, "r");
    if (stream == nullptr)
        return 0;
    size_t total = 0;
    size_t index = 0;
    for (;;) {
        CodePoint cp = -7;
        int got = fgetrune(&cp, stream);
        require(got >= 0);
        if (got == 0) {
            require(cp == -7);
            break;
        }
        total += static_cast<size_t>(got);
        if (index < decoded.size()) {
            require(cp == decoded[index]);
        } else {
            require(cp == RUNEERROR && index == decoded.size() && static_cast<size_t>(got) == cutoff);
        }
        index++;
    }
    fclose(stream);
    require(total == size);
    require(index == decoded.size() + (cutoff > 0 ? 1 : 0));
    return 0;
}
