// Random letters and digits for temporary names.
#include "tempname.h"

#include <cerrno>
#include <sys/random.h>

#include "messages.h"

// Counts the X's ending a name and overwrites that many characters at random. Take the count
// before the first fill, which destroys the X's; it must not exceed the name's length.
size_t trailingxs(const std::string &name)
{
    size_t n = 0;
    while (n < name.size() && name[name.size() - 1 - n] == 'X')
        n++;
    return n;
}

void filltempname(std::string &name, size_t count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    size_t start = name.size() - count;
    size_t i = 0;
    while (i < count) {
        unsigned char random[64];
        ssize_t got = getrandom(random, sizeof random, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            fatalmsg("getrandom:");
        // A short read or skipped bytes leave i below count, and the outer loop draws again.
        for (ssize_t j = 0; j < got && i < count; j++) {
            // 62 letters: values from 248 up would favour the first ones.
            if (random[j] >= 248)
                continue;
            // 248 is 4 * 62, so each letter has exactly four byte values.
            name[start + i++] = letters[random[j] % 62];
        }
    }
}
