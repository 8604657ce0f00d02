// fold: break lines longer than a width.
//   usage: fold [-bs] [-w num | -num] [FILE ...]
//   -b  count bytes, not columns; -s  break after the last blank; -w, -num  the width (80)
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "blocks.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-bs] [-w num | -num] [FILE ...]\n", progname);
}

uint64_t width = 80;
bool bytes = false;
bool atblanks = false;

void put(const char *data, size_t length)
{
    if (length > 0 && fwrite_unlocked(data, 1, length, stdout) != length)
        fatalmsg("fwrite <stdout>:");
}

bool printableascii(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

void foldline(const char *line, size_t length, const char *name)
{
    size_t i = 0;
    size_t start = 0;
    size_t lastblank = 0; // the position after the last blank; 0 for none
    size_t lastlength = 0; // bytes of the last character taken
    uint64_t column = 0;
    while (i < length) {
        unsigned char lead = static_cast<unsigned char>(line[i]);
        // Printable ASCII in bulk: as many as the line still has room for.
        if (printableascii(lead) && column < width) {
            uint64_t room = width - column;
            size_t run = printablerun(line + i, room < length - i ? static_cast<size_t>(room) : length - i);
            if (atblanks) {
                const char *blank = static_cast<const char *>(memrchr(line + i, ' ', run));
                if (blank != nullptr)
                    lastblank = static_cast<size_t>(blank - line) + 1;
            }
            column += run;
            i += run;
            lastlength = 1;
            continue;
        }
        CodePoint cp;
        size_t used = charntorune(&cp, line + i, length - i);
        // Only bytes that do not decode are refused; a literal U+FFFD is text.
        if (used == 0 || (cp == RUNEERROR && !(used == 3 && memcmp(line + i, "\xef\xbf\xbd", 3) == 0)))
            fatalmsg("charntorune: %s: invalid utf\n", name);
        bool exempt = !bytes && (cp == '\r' || cp == '\b');
        // A tab that reaches the width starts the next line, unless it is the first
        // thing on this one.
        bool tabbreak = false;
        if (cp == '\t' && !bytes && i > start) {
            uint64_t next = (column / 8 + 1) * 8;
            tabbreak = next >= width;
            if (tabbreak && atblanks)
                lastblank = i + used;
        }
        if ((column >= width && !exempt) || tabbreak) {
            size_t at = i;
            // With -b a character that went past the width starts the next line.
            if (bytes && column > width && at - lastlength > start)
                at -= lastlength;
            size_t cut = atblanks && lastblank != 0 ? lastblank : at;
            put(line + start, cut - start);
            if (line[at] != '\n')
                put("\n", 1);
            start = cut;
            i = cut;
            column = 0;
            lastblank = 0;
            continue;
        }
        if (atblanks && (cp == ' ' || cp == '\t'))
            lastblank = i + used;
        if (bytes) {
            column += used;
        } else if (lead < 0x80 && (lead < 0x20 || lead == 0x7F)) {
            if (cp == '\b')
                column = column > 0 ? column - 1 : 0;
            else if (cp == '\t')
                column = (column / 8 + 1) * 8;
            else if (cp == '\r')
                column = 0;
        } else {
            column++;
        }
        lastlength = used;
        i += used;
    }
    put(line + start, length - start);
}

void foldstream(BlockReader &reader, const char *name)
{
    const char *line;
    size_t length;
    while (blockline(reader, &line, &length))
        foldline(line, length, name);
    if (ferror(reader.stream))
        fatalmsg("getline %s:", name);
}

} // namespace

int foldmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "#bsw:")) != -1) {
        switch (letter) {
        case 'b':
            bytes = true;
            break;
        case 's':
            atblanks = true;
            break;
        case 'w':
            width = static_cast<uint64_t>(needstrtonum(scan.value, 1, 9223372036854775807LL));
            break;
        case '#':
            width = static_cast<uint64_t>(needstrtonum(scan.value, 0, 2147483647));
            if (width == 0)
                fatalmsg("illegal width value, too small\n");
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    blockoutput(stdout);

    int status = blockinputs(argc, argv, foldstream);
    return closestdio(status);
}
