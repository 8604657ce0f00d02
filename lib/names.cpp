// File names written raw, with unprintable characters replaced, or safe for a terminal.
#include "names.h"

#include <cstring>
#include <unistd.h>

#include "runes.h"
#include "utf8.h"

NameStyle namestylefor(int fd, NameStyle otherwise)
{
    return isatty(fd) ? NameStyle::terminal : otherwise;
}

void putname(FILE *stream, const char *name, size_t length, NameStyle style)
{
    if (style == NameStyle::raw) {
        fwrite_unlocked(name, 1, length, stream);
        return;
    }
    size_t i = 0;
    while (i < length) {
        // Runs of plain printable ASCII go out as they are.
        size_t start = i;
        while (i < length && static_cast<unsigned char>(name[i]) - 0x20u < 0x5fu)
            i++;
        if (i > start)
            fwrite_unlocked(name + start, 1, i - start, stream);
        if (i == length)
            break;
        CodePoint cp;
        size_t n = charntorune(&cp, name + i, length - i);
        if (n == 0)
            n = length - i;
        bool valid = true;
        if (style == NameStyle::terminal) {
            // Only the shortest encoding of a real character is let through, so an
            // overlong or cut sequence cannot pass as something harmless.
            char again[4];
            size_t m = runetoutf8(again, cp);
            valid = m == n && memcmp(again, name + i, n) == 0;
        }
        if (valid && runeisprint(cp))
            fwrite_unlocked(name + i, 1, n, stream);
        else if (valid || style == NameStyle::terminal)
            putc_unlocked('?', stream);
        else
            fwrite_unlocked(name + i, 1, n, stream);
        i += n;
    }
}
