// du: the disk space that files and trees occupy, in blocks.
//
// usage: du [-a | -s] [-d depth] [-h] [-k] [-H | -L | -P] [-x] [file ...]
// -a a line for every file too; -s only the operands; -d lines down to that depth;
// -h sizes in human units; -k 1024-byte blocks (else 512, or BLOCKSIZE);
// -H/-L/-P follow operand links, all links, none (the default); -x one file system.
#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "outbuf.h"
#include "walk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-a | -s] [-d depth] [-h] [-k] [-H | -L | -P] [-x] [file ...]\n", progname);
}

uint64_t blocksize = 512;
uint64_t printdepth = UINT64_MAX;
bool allfiles, summary, human;
OutputBuffer *out;

// Whole blocks for the allocated 512-byte units, rounded up; dividing first
// keeps a block size near the largest value from wrapping the sum.
uint64_t blocksof(const struct stat *st)
{
    uint64_t bytes = static_cast<uint64_t>(st->st_blocks) * 512;
    return bytes / blocksize + (bytes % blocksize != 0);
}

void printline(uint64_t count, const char *path, size_t pathlen)
{
    char number[32];
    const char *digits;
    size_t length;
    if (human) {
        // Bytes saturate at the largest value rather than wrap.
        uint64_t bytes = count > static_cast<uint64_t>(INT64_MAX) / blocksize
                             ? static_cast<uint64_t>(INT64_MAX)
                             : count * blocksize;
        digits = fmtsize(static_cast<int64_t>(bytes));
        length = strlen(digits);
    } else {
        char *end = number + sizeof number;
        char *p = end;
        do {
            *--p = static_cast<char>('0' + count % 10);
            count /= 10;
        } while (count != 0);
        digits = p;
        length = static_cast<size_t>(end - p);
    }
    if (length + pathlen + 2 <= OutputBuffer::size) {
        char *at = out->reserve(length + pathlen + 2);
        memcpy(at, digits, length);
        at[length] = '\t';
        memcpy(at + length + 1, path, pathlen);
        at[length + 1 + pathlen] = '\n';
        out->length += length + pathlen + 2;
    } else {
        out->append(digits, length);
        out->append("\t", 1);
        out->append(path, pathlen);
        out->append("\n", 1);
    }
}

void duentry(int dirfd, const char *name, const struct stat *st, void *data, WalkContext *ctx)
{
    uint64_t own = blocksof(st);
    bool directory = S_ISDIR(st->st_mode);
    if (directory)
        walkpath(dirfd, name, &own, ctx);
    uint64_t &total = *static_cast<uint64_t *>(data);
    total += own;
    if (ctx->depth == 0)
        printline(total, ctx->path, ctx->pathlen);
    else if (!summary && static_cast<uint64_t>(ctx->depth) <= printdepth && (directory || allfiles))
        printline(own, ctx->path, ctx->pathlen);
}

} // namespace

int dumain(int argc, char **argv)
{
    progname = argv[0];
    static WalkContext ctx{};
    ctx.callback = duentry;
    ctx.follow = 'P';
    bool kilobytes = false, depthgiven = false;
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "ad:hkHLPsx")) != -1;) {
        switch (c) {
        case 'a':
            allfiles = true;
            break;
        case 'd':
            printdepth = static_cast<uint64_t>(needstrtonum(scan.value, 0, INT64_MAX));
            depthgiven = true;
            break;
        case 'h':
            human = true;
            break;
        case 'k':
            kilobytes = true;
            break;
        case 'H':
        case 'L':
        case 'P':
            ctx.follow = c;
            break;
        case 's':
            summary = true;
            break;
        case 'x':
            ctx.flags |= WALK_ONEFS;
            break;
        default:
            usage();
        }
    }
    if (summary && (allfiles || depthgiven))
        usage();
    if (const char *text = getenv("BLOCKSIZE"))
        blocksize = static_cast<uint64_t>(needstrtonum(text, 1, INT64_MAX));
    if (kilobytes)
        blocksize = 1024;

    OutputBuffer buffer(stdout);
    out = &buffer;
    char dot[] = ".";
    char *none[] = {dot};
    char **operands = scan.index < argc ? argv + scan.index : none;
    int count = scan.index < argc ? argc - scan.index : 1;
    for (int i = 0; i < count; i++) {
        uint64_t total = 0;
        walkpath(AT_FDCWD, operands[i], &total, &ctx);
    }
    buffer.flush();
    return closecheck(stdout, "<stdout>") | walkstatus;
}
