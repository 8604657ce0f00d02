// head: copy the first lines of each input to standard output.
//   usage: head [-num | -n num] [file ...]
//   -n num  lines to copy (default 10); -num the same, up to 2147483647
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "blocks.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-num | -n num] [file ...]\n", progname);
}

// Standard input keeps one reader for every "-", so a second pass goes on where
// the first stopped; where it started tells how far it was really consumed.
bool stdinopen = false;
off_t stdinstart = -1;

// Copies whole lines up to the limit: each block is written up to its last counted
// newline in one piece, and what follows is handed back to the reader.
void copylines(BlockReader &reader, long long limit, const char *name)
{
    long long count = 0;
    const char *bytes;
    size_t length;
    while (count < limit && blockbytes(reader, &bytes, &length)) {
        const char *p = bytes;
        const char *end = bytes + length;
        while (count < limit) {
            const char *newline = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (newline == nullptr) {
                p = end;
                break;
            }
            p = newline + 1;
            count++;
        }
        size_t used = static_cast<size_t>(p - bytes);
        if (used > 0)
            fwrite_unlocked(bytes, 1, used, stdout);
        blockunread(reader, length - used);
    }
    if (ferror(reader.stream))
        fatalmsg("getline %s:", name);
}

} // namespace

int headmain(int argc, char **argv)
{
    progname = argv[0];
    long long limit = 10;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "#n:")) != -1) {
        switch (letter) {
        case 'n':
            limit = needstrtonum(scan.value, 0, 9223372036854775807LL);
            break;
        case '#':
            limit = needstrtonum(scan.value, 0, 2147483647);
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    blockoutput(stdout);

    static const char *const stdinonly[] = {"-"};
    const char *const *operands = argc > 0 ? argv : stdinonly;
    int count = argc > 0 ? argc : 1;
    int status = 0;
    bool shown = false;
    for (int i = 0; i < count; i++) {
        bool isstdin = strcmp(operands[i], "-") == 0;
        const char *name = isstdin ? "<stdin>" : operands[i];
        FILE *stream = stdin;
        if (!isstdin) {
            stream = fopen(name, "r");
            if (stream == nullptr) {
                warnmsg("fopen %s:", name);
                status = 1;
                continue;
            }
        }
        if (argc > 1) {
            printf(shown ? "\n==> %s <==\n" : "==> %s <==\n", name);
            shown = true;
        }
        if (isstdin) {
            if (!stdinopen) {
                stdinstart = lseek(0, 0, SEEK_CUR);
                stdinopen = true;
            }
            copylines(stdinblocks(), limit, name);
        } else {
            BlockReader reader;
            blockopen(reader, stream);
            copylines(reader, limit, name);
            if (closecheck(stream, name))
                status = 1;
        }
    }
    // A seekable standard input is left just after the last byte copied, so the
    // next reader of it goes on from there.
    if (stdinopen && stdinstart >= 0)
        lseek(0, stdinstart + static_cast<off_t>(stdinblocks().consumed), SEEK_SET);
    return closestdio(status);
}
