// rev: write each line's characters from last to first.
//   usage: rev [file ...]
#include <cstdio>
#include <cstring>
#include <vector>

#include "blocks.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [file ...]\n", progname);
}

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The line reversed into out: characters last to first, each one's bytes in their
// own order; continuation bytes that start the line come last, as they are.
void reverse(const char *line, size_t length, char *out)
{
    size_t end = length;
    size_t k = 0;
    for (size_t i = length; i-- > 0;) {
        if (continuation(static_cast<unsigned char>(line[i])))
            continue;
        if (end - i == 1) {
            out[k++] = line[i];
        } else {
            memcpy(out + k, line + i, end - i);
            k += end - i;
        }
        end = i;
    }
    memcpy(out + k, line, end);
}

void revstream(BlockReader &reader, const char *)
{
    // A read error ends the reading; the closing check reports it.
    static std::vector<char> out;
    const char *line;
    size_t length;
    while (blockline(reader, &line, &length)) {
        bool newline = line[length - 1] == '\n';
        size_t text = newline ? length - 1 : length;
        if (out.size() < length)
            out.resize(length * 2);
        reverse(line, text, out.data());
        if (newline)
            out[text] = '\n';
        fwrite_unlocked(out.data(), 1, length, stdout);
    }
}

} // namespace

int revmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1)
        usage();
    argc -= scan.index;
    argv += scan.index;
    blockoutput(stdout);
    int status = blockinputs(argc, argv, revstream);
    return closestdio(status);
}
