// expand: turn tabs into blanks by a tab list.
//   usage: expand [-i] [-t tablist] [file ...]
//   -i  only the tabs of the leading run of blanks and tabs; -t  the stops (default 8)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blocks.h"
#include "messages.h"
#include "options.h"
#include "tabs.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-i] [-t tablist] [file ...]\n", progname);
}

std::vector<uint64_t> stops = {8};
bool initialonly = false;

struct State {
    uint64_t column = 0;
    bool leading = true;
};

void blanks(uint64_t count)
{
    static const char spaces[] = "                                                                ";
    while (count > 0) {
        size_t n = count < 64 ? static_cast<size_t>(count) : 64;
        mustputbytes(spaces, n, stdout, "<stdout>");
        count -= n;
    }
}

// Expands a block; a character cut by its end is left: the bytes used.
size_t expandblock(State &st, const char *bytes, size_t length, bool atend)
{
    size_t i = 0;
    while (i < length) {
        // Printable ASCII in bulk: one column a byte, written as it is.
        size_t start = i;
        bool blankonly = true;
        while (i < length && bytes[i] >= 0x20 && bytes[i] < 0x7F) {
            blankonly = blankonly && bytes[i] == ' ';
            i++;
        }
        if (i > start) {
            mustputbytes(bytes + start, i - start, stdout, "<stdout>");
            st.column += i - start;
            st.leading = st.leading && blankonly;
            continue;
        }
        CodePoint cp;
        size_t used = charntorune(&cp, bytes + i, length - i);
        if (used == 0) {
            if (!atend)
                return i;
            cp = RUNEERROR;
            used = length - i;
        }
        i += used;
        if (cp == '\b') {
            mustputrune(cp, stdout, "<stdout>");
            st.column = st.column > 0 ? st.column - 1 : 0;
            st.leading = false;
        } else if (cp == '\t') {
            uint64_t next = nexttabstop(stops, st.column);
            if (next == 0)
                next = st.column + 1;
            if (initialonly && !st.leading)
                mustputrune('\t', stdout, "<stdout>");
            else
                blanks(next - st.column);
            st.column = next;
        } else if (cp == '\n') {
            mustputrune(cp, stdout, "<stdout>");
            st.column = 0;
            st.leading = true;
        } else {
            mustputrune(cp, stdout, "<stdout>");
            st.column++;
            st.leading = st.leading && cp == ' ';
        }
    }
    return i;
}

void expandstream(BlockReader &reader, const char *name)
{
    State st;
    const char *bytes;
    size_t length;
    while (blockbytes(reader, &bytes, &length)) {
        size_t used = expandblock(st, bytes, length, false);
        if (used == length)
            continue;
        blockunread(reader, length - used);
        if (!blockfill(reader)) {
            if (ferror(reader.stream))
                break;
            blockbytes(reader, &bytes, &length);
            expandblock(st, bytes, length, true);
            break;
        }
    }
    if (ferror(reader.stream)) {
        fprintf(stderr, "fgetrune %s: %s\n", name, strerror(errno));
        exit(1);
    }
}

} // namespace

int expandmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "it:")) != -1) {
        switch (letter) {
        case 'i':
            initialonly = true;
            break;
        case 't':
            stops = parsetablist(scan.value);
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    blockoutput(stdout);

    int status = blockinputs(argc, argv, expandstream);
    int instatus = closecheck(stdin, "<stdin>");
    int outstatus = closecheck(stdout, "<stdout>");
    return status | instatus | outstatus;
}
