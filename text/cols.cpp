// cols: set the input lines in as many columns as the width holds, filled top
// to bottom.
//   usage: cols [-c num] [file ...]
//   -c  the width; else COLUMNS, else the terminal's width, else 65
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

// Lays the lines of its inputs out in columns that fill downwards. colsmain settles the width,
// reads the inputs into one LineList, measures each line in characters and then prints row by row,
// since all lines must be known before the widest one fixes the column count. A file that cannot
// be opened sets the status to 1 and the rest are still read.
[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-c num] [file ...]\n", progname);
}

uint64_t terminalwidth()
{
    if (const char *columns = getenv("COLUMNS"))
        return static_cast<uint64_t>(needstrtonum(columns, 1, 9223372036854775807LL));
    struct winsize size;
    // A terminal may report a width of 0, which counts as unknown.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0)
        return size.ws_col;
    return 65;
}

uint64_t characters(const TextLine &line)
{
    uint64_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // counts once.
    for (size_t i = 0; i < line.length; i++)
        count += (static_cast<unsigned char>(line.data[i]) & 0xC0) != 0x80;
    return count;
}

void blanks(uint64_t count)
{
    for (; count > 0; count--)
        putc_unlocked(' ', stdout);
}

} // namespace

int colsmain(int argc, char **argv)
{
    progname = argv[0];
    uint64_t width = 0;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "c:")) != -1) {
        if (letter != 'c')
            usage();
        width = static_cast<uint64_t>(needstrtonum(scan.value, 1, 9223372036854775807LL));
    }
    argc -= scan.index;
    argv += scan.index;
    // Zero stands for no -c, which accepts nothing below 1.
    if (width == 0)
        width = terminalwidth();

    LineList list{};
    int status = 0;
    int count = argc > 0 ? argc : 1;
    for (int i = 0; i < count; i++) {
        if (argc == 0 || strcmp(argv[i], "-") == 0) {
            readlines(stdin, &list);
            continue;
        }
        FILE *stream = fopen(argv[i], "r");
        if (stream == nullptr) {
            warnmsg("fopen %s:", argv[i]);
            status = 1;
            continue;
        }
        readlines(stream, &list);
        if (closecheck(stream, argv[i]))
            status = 1;
    }

    std::vector<uint64_t> counts(list.count);
    uint64_t widest = 0;
    for (size_t i = 0; i < list.count; i++) {
        TextLine &line = list.items[i];
        uint64_t n = characters(line);
        if (n > 0 && line.data[line.length - 1] == '\n') {
            line.length--;
            n--;
        }
        counts[i] = n;
        if (n > widest)
            widest = n;
    }
    // The last column needs no blank after it, hence the + 1 on both sides: width 80 and widest 9
    // give 81 / 10 = 8 columns, taking 8 * 9 + 7 = 79 places.
    if (list.count > 0) {
        // In unsigned 64-bit arithmetic, so that no width overflows; at least one.
        uint64_t columns = widest == UINT64_MAX ? 1 : (width + 1) / (widest + 1);
        if (columns == 0)
            columns = 1;
        uint64_t lines = list.count;
        uint64_t rows = lines / columns + (lines % columns != 0);
        // Every loop runs over lines that exist, however many columns would fit.
        for (uint64_t r = 0; r < rows; r++) {
            uint64_t column = 0;
            for (uint64_t i = r; i < lines; i += rows, column++) {
                const TextLine &line = list.items[i];
                fwrite_unlocked(line.data, 1, line.length, stdout);
                if (column != columns - 1)
                    blanks(widest + 1 - counts[i]);
            }
            putc_unlocked('\n', stdout);
        }
    }
    for (size_t i = 0; i < list.count; i++)
        free(list.items[i].data);
    free(list.items);
    return closestdio(status);
}
