// comm: read two sorted files in step and write the lines only in the first, only
// in the second and in both, in three tab-indented columns.
//   usage: comm [-123] file1 file2
//   -1, -2, -3  leave out the first, second or third column
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "blocks.h"
#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-123] file1 file2\n", progname);
}

struct Side {
    BlockReader *reader;
    const char *name;
    TextLine line{nullptr, 0};
    // With both files on one stream, a line is copied: the next read reuses the block.
    bool shared = false;
    std::string copy;
};

unsigned shown = 7;

bool readline(Side &side)
{
    const char *line;
    size_t length;
    if (!blockline(*side.reader, &line, &length)) {
        if (ferror(side.reader->stream))
            fatalmsg("getline %s:", side.name);
        return false;
    }
    if (side.shared) {
        side.copy.assign(line, length);
        line = side.copy.data();
    }
    side.line = {const_cast<char *>(line), length};
    return true;
}

void writeline(const TextLine &line, int column)
{
    if ((shown & (1u << (column - 1))) == 0)
        return;
    for (int c = 1; c < column; c++)
        if (shown & (1u << (c - 1)))
            putc_unlocked('\t', stdout);
    fwrite_unlocked(line.data, 1, line.length, stdout);
}

void drain(Side &side, int column)
{
    while (readline(side))
        writeline(side.line, column);
}

} // namespace

int commmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "123")) != -1) {
        if (letter == '?')
            usage();
        shown &= ~(1u << (letter - '1'));
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc != 2)
        usage();

    BlockPair pair;
    blockopenpair(pair, argv);
    Side sides[2];
    for (int i = 0; i < 2; i++) {
        sides[i].reader = pair.reader[i];
        sides[i].name = pair.name[i];
        // One stream for both: either read moves the block, so both sides copy.
        sides[i].shared = pair.shared;
    }
    blockoutput(stdout);

    int last = 0;
    for (;;) {
        bool readthisstep = false;
        if (last <= 0) {
            if (!readline(sides[0])) {
                if (last != 0)
                    writeline(sides[1].line, 2);
                drain(sides[1], 2);
                break;
            }
            readthisstep = true;
        }
        if (last >= 0) {
            if (!readline(sides[1])) {
                if (last != 0 || readthisstep)
                    writeline(sides[0].line, 1);
                drain(sides[0], 1);
                break;
            }
        }
        int order = textlinecmp(&sides[0].line, &sides[1].line);
        last = order < 0 ? -1 : order > 0 ? 1 : 0;
        if (last < 0)
            writeline(sides[0].line, 1);
        else if (last > 0)
            writeline(sides[1].line, 2);
        else
            writeline(sides[0].line, 3);
    }
    // Every check runs, whatever the ones before it gave.
    int status = blockclosepair(pair);
    status |= closecheck(stdout, "<stdout>");
    return status;
}
