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

BlockWriter out;

// Expands a block; a character cut by its end is left: the bytes used.
size_t expandblock(State &st, const char *bytes, size_t length, bool atend)
{
    size_t i = 0;
    while (i < length) {
        // Printable ASCII in bulk: one column a byte, written as it is.
        size_t start = i;
        if (st.leading) {
            while (i < length && bytes[i] == ' ')
                i++;
        }
        size_t blanksend = i;
        i += printablerun(bytes + i, length - i);
        if (i > start) {
            blockput(out, bytes + start, i - start);
            st.column += i - start;
            st.leading = st.leading && blanksend == i;
            continue;
        }
        CodePoint cp = static_cast<unsigned char>(bytes[i]);
        size_t used = cp < 0x80 ? 1 : blockdecode(&cp, bytes + i, length - i, atend);
        if (used == 0)
            return i;
        i += used;
        if (cp == '\b') {
            blockputrune(out, cp);
            st.column = st.column > 0 ? st.column - 1 : 0;
            st.leading = false;
        } else if (cp == '\t') {
            uint64_t next = nexttabstop(stops, st.column);
            if (next == 0)
                next = st.column + 1;
            if (initialonly && !st.leading)
                blockputrune(out, '\t');
            else
                blockblanks(out, next - st.column);
            st.column = next;
        } else if (cp == '\n') {
            blockputrune(out, cp);
            st.column = 0;
            st.leading = true;
        } else {
            blockputrune(out, cp);
            st.column++;
            st.leading = st.leading && cp == ' ';
        }
    }
    return i;
}

void expandstream(BlockReader &reader, const char *name)
{
    State st;
    blockchunks(reader, name, &out, [&](const char *bytes, size_t length, bool atend) {
        return expandblock(st, bytes, length, atend);
    });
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

    int status = blockinputs(argc, argv, expandstream);
    blockflush(out);
    return closestdio(status);
}
