// wc: count the lines, words and bytes or characters of each input.
//   usage: wc [-c | -m] [-lw] [file ...]
//   -c bytes, -m characters (the last wins), -l lines, -w words; none: -lwc
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "blocks.h"
#include "messages.h"
#include "options.h"
#include "runes.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-c | -m] [-lw] [file ...]\n", progname);
}

struct Counts {
    size_t units = 0;
    size_t lines = 0;
    size_t words = 0;
};

char unit = 0;
bool showlines = false;
bool showwords = false;

// What an ASCII byte is to the counters: a word byte, white space, a newline.
enum : unsigned char { WORDBYTE, SPACE, NEWLINE };
unsigned char byteclass[128];

void makeclasses()
{
    for (int c = 0; c < 128; c++)
        byteclass[c] = c == '\n' ? NEWLINE : runeisspace(c) ? SPACE : WORDBYTE;
}

// Counts one block; a character cut by its end is left: the bytes used.
size_t countblock(const char *bytes, size_t length, bool atend, Counts &counts, bool &inword)
{
    size_t i = 0;
    size_t characters = 0;
    size_t words = 0;
    size_t lines = 0;
    bool in = inword;
    while (i < length) {
        // ASCII in bulk: one table look-up per byte, a word counted where it starts.
        for (; i < length; i++) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0x80)
                break;
            unsigned char cls = byteclass[c];
            bool word = cls == WORDBYTE;
            words += word && !in;
            lines += cls == NEWLINE;
            in = word;
            characters++;
        }
        if (i >= length)
            break;
        CodePoint cp;
        size_t used = blockdecode(&cp, bytes + i, length - i, atend);
        if (used == 0)
            break;
        i += used;
        bool word = runeisspace(cp) == 0;
        words += word && !in;
        in = word;
        characters += cp != RUNEERROR;
    }
    inword = in;
    counts.lines += lines;
    counts.words += words;
    counts.units += unit == 'c' ? i : characters;
    return i;
}

void countstream(BlockReader &reader, const char *name, Counts &counts)
{
    bool onlylines = showlines && !showwords && unit == 0;
    bool onlybytes = unit == 'c' && !showlines && !showwords;
    bool inword = false;
    blockchunks(reader, name, nullptr, [&](const char *bytes, size_t length, bool atend) {
        if (onlylines) {
            counts.lines += countbyte(bytes, length, '\n');
            return length;
        }
        if (onlybytes) {
            counts.units += length;
            return length;
        }
        return countblock(bytes, length, atend, counts, inword);
    });
}

void printcounts(const Counts &counts, const char *name)
{
    bool first = true;
    auto field = [&](size_t value) {
        printf(first ? "%zu" : " %zu", value);
        first = false;
    };
    if (showlines)
        field(counts.lines);
    if (showwords)
        field(counts.words);
    if (unit != 0)
        field(counts.units);
    if (name != nullptr)
        printf(" %s", name);
    putchar('\n');
}

} // namespace

int wcmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "clmw")) != -1) {
        switch (letter) {
        case 'c':
        case 'm':
            unit = static_cast<char>(letter);
            break;
        case 'l':
            showlines = true;
            break;
        case 'w':
            showwords = true;
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (unit == 0 && !showlines && !showwords) {
        unit = 'c';
        showlines = showwords = true;
    }
    makeclasses();

    Counts total;
    int status = blockinputs(argc, argv, [&](BlockReader &reader, const char *name) {
        Counts counts;
        countstream(reader, name, counts);
        // Standard input read alone is shown without a name.
        printcounts(counts, argc > 0 ? name : nullptr);
        total.units += counts.units;
        total.lines += counts.lines;
        total.words += counts.words;
    });
    if (argc > 1)
        printcounts(total, "total");
    int instatus = closecheck(stdin, "<stdin>");
    int outstatus = closecheck(stdout, "<stdout>");
    return status | instatus | outstatus;
}
