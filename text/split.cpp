// split: copy the input into pieces of a number of lines or bytes, named prefix + suffix.
//   usage: split [-a num] [-b num[k|m|g] | -l num] [-d] [file [prefix]]
//   -a num  suffix length (2); -b num  bytes per piece; -l num  lines per piece (1000)
//   -d      numeric suffixes
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "blocks.h"
#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-a num] [-b num[k|m|g] | -l num] [-d] [file [prefix]]\n", progname);
}

constexpr size_t NAMESIZE = 256;
// Reads twice the default block halve the calls on big pieces.
constexpr size_t BLOCK = 256 * 1024;

struct Pieces {
    char name[NAMESIZE];
    size_t prefixlength = 0;
    size_t suffixlength = 2;
    unsigned base = 26;
    char zero = 'a';
    uint64_t counter = 0;
    FILE *piece = nullptr;
    // The input as fstat saw it: a piece that is the input is never opened.
    dev_t device = 0;
    ino_t inode = 0;
    int status = 0;
};

// Closes the current piece and opens the next. A name that is the input (also
// through a link) is refused before anything is truncated.
void nextpiece(Pieces &pieces)
{
    if (pieces.piece != nullptr) {
        if (closecheck(pieces.piece, "<file>"))
            pieces.status = 1;
        pieces.piece = nullptr;
    }
    uint64_t value = pieces.counter++;
    char *suffix = pieces.name + pieces.prefixlength;
    for (size_t i = pieces.suffixlength; i > 0; i--) {
        suffix[i - 1] = static_cast<char>(pieces.zero + value % pieces.base);
        value /= pieces.base;
    }
    suffix[pieces.suffixlength] = '\0';
    if (value != 0)
        fatalmsg("fopen: %s:\n", pieces.name);
    int fd = open(pieces.name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fatalmsg("'%s':", pieces.name);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        fatalmsg("'%s':", pieces.name);
    }
    if (st.st_dev == pieces.device && st.st_ino == pieces.inode) {
        close(fd);
        fatalmsg("'%s': would overwrite input\n", pieces.name);
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd, 0) != 0) {
        close(fd);
        fatalmsg("'%s':", pieces.name);
    }
    pieces.piece = fdopen(fd, "w");
    if (pieces.piece == nullptr) {
        close(fd);
        fatalmsg("'%s':", pieces.name);
    }
    // Each run of bytes for one piece goes out in one write.
    setvbuf(pieces.piece, nullptr, _IONBF, 0);
}

// Where the count-th newline from p ends, or end when there are fewer; *found
// the newlines passed.
const char *afterlines(const char *p, const char *end, uint64_t count, uint64_t *found)
{
    size_t length = static_cast<size_t>(end - p);
    if (count > 64) {
        size_t all = countbyte(p, length, '\n');
        if (all < count) {
            *found = all;
            return end;
        }
    }
    uint64_t seen = 0;
    while (seen < count) {
        const char *newline = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (newline == nullptr) {
            p = end;
            break;
        }
        p = newline + 1;
        seen++;
    }
    *found = seen;
    return p;
}

void splitinput(Pieces &pieces, BlockReader &reader, uint64_t size, bool bytemode)
{
    uint64_t units = 0;
    const char *bytes;
    size_t length;
    while (blockbytes(reader, &bytes, &length)) {
        const char *p = bytes;
        const char *end = bytes + length;
        while (p < end) {
            // A piece is opened only when a byte for it exists.
            if (pieces.piece == nullptr || units == size) {
                nextpiece(pieces);
                units = 0;
            }
            uint64_t wanted = size - units;
            const char *upto;
            if (bytemode) {
                uint64_t have = static_cast<uint64_t>(end - p);
                upto = p + (have < wanted ? have : wanted);
                units += static_cast<uint64_t>(upto - p);
            } else {
                uint64_t found;
                upto = afterlines(p, end, wanted, &found);
                units += found;
            }
            fwrite_unlocked(p, 1, static_cast<size_t>(upto - p), pieces.piece);
            p = upto;
        }
    }
}

} // namespace

int splitmain(int argc, char **argv)
{
    progname = argv[0];
    Pieces pieces;
    uint64_t size = 1000;
    bool bytemode = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "a:b:dl:")) != -1) {
        switch (letter) {
        case 'a':
            pieces.suffixlength = static_cast<size_t>(needstrtonum(scan.value, 0, 2147483647));
            break;
        case 'b': {
            int64_t value = parseoffset(scan.value);
            if (value < 0)
                return 1;
            if (value == 0)
                fatalmsg("size needs to be positive\n");
            size = static_cast<uint64_t>(value);
            bytemode = true;
            break;
        }
        case 'd':
            pieces.base = 10;
            pieces.zero = '0';
            break;
        case 'l':
            size = static_cast<uint64_t>(needstrtonum(scan.value, 1, INT64_MAX));
            bytemode = false;
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc > 2)
        usage();

    const char *prefix = argc == 2 ? argv[1] : "x";
    // Added in 64 bits: a suffix length near the int limit must not wrap.
    if (static_cast<uint64_t>(strlen(prefix)) + pieces.suffixlength >= NAMESIZE)
        fatalmsg("names cannot exceed %d bytes\n", static_cast<int>(NAMESIZE - 1));
    pieces.prefixlength = needstrlcpy(pieces.name, prefix, NAMESIZE);

    FILE *input = openoperand(argc >= 1 ? argv[0] : nullptr, nullptr);
    struct stat st;
    if (fstat(fileno(input), &st) == 0) {
        pieces.device = st.st_dev;
        pieces.inode = st.st_ino;
    }
    {
        BlockReader reader;
        blockopen(reader, input, BLOCK);
        splitinput(pieces, reader, size, bytemode);
    }
    int status = pieces.status;
    if (input != stdin)
        status |= closecheck(input, "<infile>");
    if (pieces.piece != nullptr)
        status |= closecheck(pieces.piece, "<outfile>");
    status |= closecheck(stdin, "<stdin>");
    status |= closecheck(stdout, "<stdout>");
    return status;
}
