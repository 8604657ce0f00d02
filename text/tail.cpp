// tail: copy the last lines, bytes or characters of each input, or everything from
// one on, and with -f keep copying what is appended to a file.
//   usage: tail [-f] [-c num | -m num | -n num | -num] [file ...]
//   -c, -m, -n  count bytes, characters or lines (default 10 lines); "+" counts from the start
//   -num        the count only
//   -f          follow a regular file or FIFO after copying it
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "blocks.h"
#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-f] [-c num | -m num | -n num | -num] [file ...]\n", progname);
}

char unit = 'n';

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

void writeout(const char *bytes, size_t length)
{
    if (length > 0 && writefull(1, bytes, length) <= 0) {
        if (errno == 0)
            errno = EIO;
        fatalmsg("write:");
    }
}

// Units of the current unit in the bytes: newlines, character starts or bytes.
uint64_t countunits(const char *bytes, size_t length)
{
    if (unit == 'c')
        return length;
    uint64_t count = 0;
    if (unit == 'n')
        return countbyte(bytes, length, '\n');
    for (size_t i = 0; i < length; i++)
        count += !continuation(static_cast<unsigned char>(bytes[i]));
    return count;
}

// The input held from the end: a list of blocks, each counted once. A leading block
// goes as soon as the later ones hold more than the count, so memory stays at the
// window plus one block whatever the input's length.
struct Block {
    char *data;
    size_t length;
    uint64_t units;
};

constexpr size_t tailblock = 1024 * 1024;

// Never destroyed: an exit in the middle of a copy leaves no block unreachable.
std::vector<Block> &held = *new std::vector<Block>;
std::vector<char *> &spare = *new std::vector<char *>;

char *newblock()
{
    if (!spare.empty()) {
        char *data = spare.back();
        spare.pop_back();
        return data;
    }
    return static_cast<char *>(needmalloc(tailblock));
}

// Writes the held blocks from the start of the window of the last count units.
void writewindow(uint64_t count)
{
    size_t first = 0;
    size_t offset = 0;
    uint64_t left = count;
    bool found = false;
    if (unit == 'c') {
        for (size_t b = held.size(); b-- > 0 && !found;) {
            if (held[b].length >= left) {
                first = b;
                offset = held[b].length - left;
                found = true;
            } else {
                left -= held[b].length;
            }
        }
    } else {
        // Lines: the very last byte, normally the last line's newline, is not counted.
        bool skiplast = unit == 'n';
        for (size_t b = held.size(); b-- > 0 && !found;) {
            const char *data = held[b].data;
            size_t end = held[b].length;
            if (skiplast && end > 0) {
                end--;
                skiplast = false;
            }
            // A block whose units do not reach the start is passed whole.
            uint64_t units = end == held[b].length ? held[b].units : countunits(data, end);
            if (units < left) {
                left -= units;
                continue;
            }
            if (unit == 'n') {
                while (end > 0) {
                    const char *newline = static_cast<const char *>(memrchr(data, '\n', end));
                    if (newline == nullptr)
                        break;
                    end = static_cast<size_t>(newline - data);
                    if (--left == 0) {
                        first = b;
                        offset = end + 1;
                        found = true;
                        break;
                    }
                }
            } else {
                while (end > 0) {
                    end--;
                    if (!continuation(static_cast<unsigned char>(data[end])) && --left == 0) {
                        first = b;
                        offset = end;
                        found = true;
                        break;
                    }
                }
            }
        }
    }
    for (size_t b = found ? first : 0; b < held.size(); b++) {
        size_t from = b == first && found ? offset : 0;
        writeout(held[b].data + from, held[b].length - from);
    }
}

void release()
{
    for (Block &b : held)
        spare.push_back(b.data);
    held.clear();
}

bool copyfromend(int fd, const char *name, uint64_t count)
{
    if (count == 0)
        return true;
    // Units held in every block but the first.
    uint64_t later = 0;
    for (;;) {
        if (held.empty() || held.back().length == tailblock) {
            held.push_back({newblock(), 0, 0});
        }
        Block &last = held.back();
        ssize_t got = read(fd, last.data + last.length, tailblock - last.length);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            warnmsg("read %s:", name);
            release();
            return false;
        }
        if (got == 0)
            break;
        uint64_t units = countunits(last.data + last.length, static_cast<size_t>(got));
        last.length += static_cast<size_t>(got);
        last.units += units;
        if (held.size() > 1)
            later += units;
        // One unit to spare: the last byte of the input may be a newline that is not counted.
        while (held.size() > 1 && later > count) {
            spare.push_back(held.front().data);
            held.erase(held.begin());
            later -= held.front().units;
        }
    }
    writewindow(count);
    release();
    return true;
}

bool copyfromstart(int fd, const char *name, uint64_t count)
{
    if (count <= 1)
        return copyfd(fd, name, 1, "<stdout>") == 0;
    uint64_t skip = count - 1;
    static char buffer[64 * 1024 + UTF8MAXBYTES];
    size_t carried = 0;
    for (;;) {
        ssize_t got = read(fd, buffer + carried, sizeof buffer - UTF8MAXBYTES);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            warnmsg("read %s:", name);
            return false;
        }
        if (got == 0)
            return true;
        size_t length = carried + static_cast<size_t>(got);
        size_t at = 0;
        carried = 0;
        if (unit == 'c') {
            if (static_cast<uint64_t>(length) <= skip) {
                skip -= length;
                if (skip > 0)
                    continue;
                at = length;
            } else {
                at = static_cast<size_t>(skip);
                skip = 0;
            }
        } else if (unit == 'n') {
            while (skip > 0) {
                const char *newline = static_cast<const char *>(memchr(buffer + at, '\n', length - at));
                if (newline == nullptr) {
                    at = length;
                    break;
                }
                at = static_cast<size_t>(newline - buffer) + 1;
                skip--;
            }
        } else {
            while (skip > 0 && at < length) {
                if (static_cast<unsigned char>(buffer[at]) < 0x80) {
                    at++;
                    skip--;
                    continue;
                }
                CodePoint cp;
                size_t used = charntorune(&cp, buffer + at, length - at);
                if (used == 0) {
                    // Cut off by the end of this read: completed by the next one.
                    carried = length - at;
                    memmove(buffer, buffer + at, carried);
                    break;
                }
                at += used;
                skip--;
            }
            if (carried > 0)
                continue;
        }
        if (skip > 0)
            continue;
        writeout(buffer + at, length - at);
        int result = copyfd(fd, name, 1, "<stdout>");
        if (result == -2)
            exit(1);
        return result == 0;
    }
}

[[noreturn]] void follow(int fd, const char *name, struct stat st)
{
    for (;;) {
        if (copyfd(fd, name, 1, "<stdout>") != 0)
            exit(1);
        struct stat now;
        if (fstat(fd, &now) != 0)
            fatalmsg("fstat %s:", name);
        if (now.st_size < st.st_size) {
            fprintf(stderr, "%s: file truncated\n", name);
            if (lseek(fd, 0, SEEK_SET) < 0)
                fatalmsg("lseek:");
        }
        st = now;
        sleep(1);
    }
}

} // namespace

int tailmain(int argc, char **argv)
{
    progname = argv[0];
    uint64_t count = 10;
    bool fromstart = false;
    bool following = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "#c:fm:n:")) != -1) {
        switch (letter) {
        case 'c':
        case 'm':
        case 'n': {
            unit = static_cast<char>(letter);
            long long value = needstrtonum(scan.value, -9223372036854775807LL, 9223372036854775807LL);
            count = static_cast<uint64_t>(value < 0 ? -value : value);
            if (strchr(scan.value, '+') != nullptr)
                fromstart = true;
            break;
        }
        case '#':
            count = static_cast<uint64_t>(needstrtonum(scan.value, 0, 2147483647));
            break;
        case 'f':
            following = true;
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (following && argc > 1)
        usage();

    static const char *const stdinonly[] = {"-"};
    const char *const *operands = argc > 0 ? argv : stdinonly;
    int operandcount = argc > 0 ? argc : 1;
    if (argc == 0)
        following = false;
    int status = 0;
    bool headed = false;
    for (int i = 0; i < operandcount; i++) {
        bool isstdin = strcmp(operands[i], "-") == 0;
        const char *name = isstdin ? "<stdin>" : operands[i];
        int fd = 0;
        if (!isstdin) {
            fd = abovestdfd(open(name, O_RDONLY));
            if (fd < 0) {
                warnmsg("open %s:", name);
                status = 1;
                continue;
            }
        }
        if (argc > 1) {
            printf("%s==> %s <==\n", headed ? "\n" : "", name);
            headed = true;
            // A header that cannot be written is a failed write like the data's.
            if (fflush(stdout) != 0)
                fatalmsg("write:");
        }
        struct stat st;
        if (fstat(fd, &st) != 0)
            fatalmsg("fstat %s:", name);
        bool followthis = following && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
        bool copied = fromstart ? copyfromstart(fd, name, count) : copyfromend(fd, name, count);
        if (!copied) {
            status = 1;
            followthis = false;
        }
        if (followthis) {
            // With nothing to show from the end, following starts at the end of a
            // file: only what is appended appears.
            if (!fromstart && count == 0 && S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_END) < 0)
                fatalmsg("lseek:");
            follow(fd, name, st);
        }
        if (fd != 0)
            close(fd);
    }
    return status;
}
