// strings: print the runs of printable characters that are at least N long.
//   usage: strings [-a] [-n num] [-t format] [file ...]
//   -a  accepted (the whole input is always scanned); -n  the shortest run (default 4)
//   -t  d, o or x: each run after its byte offset in decimal, octal or hexadecimal
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blocks.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "runes.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-a] [-n num] [-t format] [file ...]\n", progname);
}

uint64_t minimum = 4;
char radix = 0;

// The run being gathered: its characters' bytes until it is N long, then written
// as it goes. It grows with the run, never to N ahead of time.
struct Run {
    std::string held;
    uint64_t count = 0;
    uint64_t offset = 0;
    bool printing = false;
};

void startprinting(Run &run)
{
    if (radix != 0) {
        const char *format = radix == 'd' ? "%8ld: " : radix == 'o' ? "%8lo: " : "%8lx: ";
        printf(format, static_cast<long>(run.offset));
    }
    mustputbytes(run.held.data(), run.held.size(), stdout, "<stdout>");
    run.held.clear();
    run.printing = true;
}

void endrun(Run &run)
{
    if (run.printing)
        mustputrune('\n', stdout, "<stdout>");
    run.printing = false;
    run.held.clear();
    run.count = 0;
}

// One printable character of the given bytes, at offset.
void printable(Run &run, const char *bytes, size_t length, uint64_t offset)
{
    if (run.printing) {
        mustputbytes(bytes, length, stdout, "<stdout>");
        return;
    }
    if (run.count == 0)
        run.offset = offset;
    run.held.append(bytes, length);
    if (++run.count == minimum)
        startprinting(run);
}

// Scans a block from offset base; a character cut by its end is left: the bytes used.
size_t scanblock(Run &run, const char *bytes, size_t length, uint64_t base, bool atend)
{
    size_t i = 0;
    while (i < length) {
        // Printable ASCII in bulk: written or held as one piece.
        size_t start = i;
        i += printablerun(bytes + i, length - i);
        if (i > start) {
            if (run.printing) {
                mustputbytes(bytes + start, i - start, stdout, "<stdout>");
            } else {
                size_t need = static_cast<size_t>(minimum - run.count);
                size_t take = i - start < need ? i - start : need;
                if (run.count == 0)
                    run.offset = base + start;
                run.held.append(bytes + start, take);
                run.count += take;
                if (run.count == minimum) {
                    startprinting(run);
                    mustputbytes(bytes + start + take, i - start - take, stdout, "<stdout>");
                }
            }
        }
        if (i >= length)
            break;
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            endrun(run);
            i++;
            continue;
        }
        CodePoint cp;
        size_t used = blockdecode(&cp, bytes + i, length - i, atend);
        if (used == 0)
            return i;
        // U+FFFD neither belongs to a run nor ends one.
        if (cp != RUNEERROR) {
            if (runeisprint(cp))
                printable(run, bytes + i, used, base + i);
            else
                endrun(run);
        }
        i += used;
    }
    return i;
}

void scanstream(BlockReader &reader, const char *name)
{
    Run run;
    blockchunks(reader, name, nullptr, [&](const char *bytes, size_t length, bool atend) {
        return scanblock(run, bytes, length, reader.consumed - length, atend);
    });
    endrun(run);
}

} // namespace

int stringsmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "an:t:")) != -1) {
        switch (letter) {
        case 'a':
            break;
        case 'n':
            minimum = static_cast<uint64_t>(needstrtonum(scan.value, 1, 9223372036854775807LL));
            break;
        case 't':
            if (strchr("dox", scan.value[0]) == nullptr || scan.value[0] == '\0')
                usage();
            radix = scan.value[0];
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    blockoutput(stdout);

    int status = blockinputs(argc, argv, scanstream);
    return closestdio(status);
}
