// unexpand: turn runs of blanks and tabs into tabs by a tab list.
//   usage: unexpand [-a] [-t tablist] [file ...]
//   -a  every run, not only the leading one; -t  the stops (default 8), implies -a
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
    fatalmsg("usage: %s [-a] [-t tablist] [file ...]\n", progname);
}

std::vector<uint64_t> stops = {8};
bool everyrun = false;

// The column reached and the column written up to: the blanks and tabs between
// them are pending.
struct State {
    uint64_t column = 0;
    uint64_t written = 0;
    bool leading = true;
};

BlockWriter out;

void tab()
{
    blockputrune(out, '\t');
}

void flush(State &st)
{
    uint64_t w = st.written;
    uint64_t c = st.column;
    st.written = c;
    if (w >= c)
        return;
    if (stops.size() == 1) {
        uint64_t n = stops[0];
        uint64_t s = w / n * n;
        if (c - s < n) {
            blockblanks(out, c - w);
            return;
        }
        uint64_t at = w;
        for (uint64_t next = s + n; next <= c; next += n) {
            tab();
            at = next;
        }
        blockblanks(out, c - at);
        return;
    }
    uint64_t at = w;
    for (uint64_t stop : stops) {
        if (stop > w && stop <= c) {
            tab();
            at = stop;
        }
    }
    blockblanks(out, c - at);
}

bool converting(const State &st)
{
    return everyrun || st.leading;
}

// Handles one character other than a blank, a tab in the list and the ASCII runs.
void other(State &st, CodePoint cp)
{
    if (converting(st))
        flush(st);
    blockputrune(out, cp);
    if (cp == '\b') {
        st.column = st.column > 0 ? st.column - 1 : 0;
        st.leading = false;
    } else if (cp == '\n') {
        st.column = 0;
        st.leading = true;
    } else {
        st.column++;
        st.leading = false;
    }
    st.written = st.column;
}

// Unexpands a block; a character cut by its end is left: the bytes used.
size_t unexpandblock(State &st, const char *bytes, size_t length, bool atend)
{
    size_t i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Printable ASCII other than the blank in bulk, written as it is.
        if (c > 0x20 && c < 0x7F) {
            if (converting(st))
                flush(st);
            size_t start = i;
            while (i < length && bytes[i] > 0x20 && bytes[i] < 0x7F)
                i++;
            blockput(out, bytes + start, i - start);
            st.column += i - start;
            st.written = st.column;
            st.leading = false;
            continue;
        }
        CodePoint cp;
        size_t used = blockdecode(&cp, bytes + i, length - i, atend);
        if (used == 0)
            return i;
        i += used;
        if (cp == ' ') {
            st.column++;
            if (!converting(st)) {
                blockblanks(out, 1);
                st.written = st.column;
            }
        } else if (cp == '\t') {
            uint64_t next = nexttabstop(stops, st.column);
            if (next == 0) {
                // Past the last of several stops: the tab stays a tab of one column.
                if (converting(st))
                    flush(st);
                tab();
                st.column++;
                st.written = st.column;
                continue;
            }
            st.column = next;
            if (!converting(st)) {
                tab();
                st.written = st.column;
            }
        } else {
            other(st, cp);
        }
    }
    return i;
}

void unexpandstream(BlockReader &reader, const char *name)
{
    State st;
    blockchunks(reader, name, &out, [&](const char *bytes, size_t length, bool atend) {
        return unexpandblock(st, bytes, length, atend);
    });
    if (converting(st))
        flush(st);
}

} // namespace

int unexpandmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "at:")) != -1) {
        switch (letter) {
        case 'a':
            everyrun = true;
            break;
        case 't':
            stops = parsetablist(scan.value);
            everyrun = true;
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    int status = blockinputs(argc, argv, unexpandstream);
    blockflush(out);
    return closestdio(status);
}
