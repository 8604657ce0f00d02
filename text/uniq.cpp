// uniq: collapse runs of adjacent equal lines, optionally counting them or keeping
// only the repeated or only the unique ones.
//   usage: uniq [-c] [-d | -u] [-f fields] [-s chars] [input [output]]
//   -c  prefix each line with its run length; -d only repeated lines; -u only unique ones
//   -f  fields to skip before comparing; -s  bytes to skip after them
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "blocks.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-c] [-d | -u] [-f fields] [-s chars] [input [output]]\n", progname);
}

struct Settings {
    bool count = false;
    bool repeated = false;
    bool unique = false;
    long long fields = 0;
    long long chars = 0;
};

// Where comparison starts: after the fields (each optional blanks, then non-blanks,
// the newline counting as a non-blank), then up to chars bytes but not past a newline.
size_t comparestart(const Settings &s, const char *line, size_t length)
{
    size_t at = 0;
    for (long long f = 0; f < s.fields && at < length; f++) {
        while (at < length && (line[at] == ' ' || line[at] == '\t'))
            at++;
        while (at < length && line[at] != ' ' && line[at] != '\t')
            at++;
    }
    for (long long c = 0; c < s.chars && at < length && line[at] != '\n'; c++)
        at++;
    return at;
}

// The run length right-aligned in seven columns and a blank, as "%7ld " makes it.
void putcount(long count, FILE *out)
{
    char digits[24];
    char *p = digits + sizeof digits;
    *--p = ' ';
    unsigned long value = static_cast<unsigned long>(count);
    do
        *--p = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    while (digits + sizeof digits - p < 8)
        *--p = ' ';
    fwrite_unlocked(p, 1, static_cast<size_t>(digits + sizeof digits - p), out);
}

void printheld(const Settings &s, const std::string &held, long run, FILE *out)
{
    if (run == 1 ? s.repeated : s.unique)
        return;
    if (s.count)
        putcount(run, out);
    fwrite_unlocked(held.data(), 1, held.size(), out);
}

void uniqstream(const Settings &s, BlockReader &reader, FILE *out)
{
    // The first line of the current run, copied only when a new run starts.
    std::string held;
    size_t heldstart = 0;
    long run = 0;
    const char *line;
    size_t length;
    while (blockline(reader, &line, &length)) {
        size_t start = comparestart(s, line, length);
        if (run > 0 && length - start == held.size() - heldstart &&
            memcmp(line + start, held.data() + heldstart, length - start) == 0) {
            run++;
            continue;
        }
        if (run > 0)
            printheld(s, held, run, out);
        held.assign(line, length);
        heldstart = start;
        run = 1;
    }
    if (run > 0)
        printheld(s, held, run, out);
}

} // namespace

int uniqmain(int argc, char **argv)
{
    progname = argv[0];
    Settings s;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "cdf:s:u")) != -1) {
        switch (letter) {
        case 'c':
            s.count = true;
            break;
        case 'd':
            s.repeated = true;
            break;
        case 'u':
            s.unique = true;
            break;
        case 'f':
            s.fields = needstrtonum(scan.value, 0, 2147483647);
            break;
        case 's':
            s.chars = needstrtonum(scan.value, 0, 2147483647);
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc > 2)
        usage();

    const char *inname = "<stdin>";
    FILE *in = stdin;
    if (argc >= 1 && strcmp(argv[0], "-") != 0) {
        inname = argv[0];
        in = fopen(inname, "r");
        if (in == nullptr)
            fatalmsg("fopen %s:", inname);
    }
    const char *outname = "<stdout>";
    FILE *out = stdout;
    if (argc == 2 && strcmp(argv[1], "-") != 0) {
        outname = argv[1];
        // Truncating the output would destroy an input that is the same file.
        struct stat instat, outstat;
        if (stat(outname, &outstat) == 0 && S_ISREG(outstat.st_mode) &&
            fstat(fileno(in), &instat) == 0 && instat.st_dev == outstat.st_dev &&
            instat.st_ino == outstat.st_ino)
            fatalmsg("%s: input file is output file\n", inname);
        out = fopen(outname, "w");
        if (out == nullptr)
            fatalmsg("fopen %s:", outname);
    }
    blockoutput(out);

    BlockReader reader;
    blockopen(reader, in);
    uniqstream(s, reader, out);
    // Both streams are checked, whatever the first check gives; a read error
    // shows here as the input's error.
    int instatus = closecheck(in, inname);
    int outstatus = closecheck(out, outname);
    return instatus | outstatus;
}
