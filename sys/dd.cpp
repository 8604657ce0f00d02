// dd: copy an input to an output in blocks, skipping, seeking, counting and
// converting on the way, and report the blocks moved.
//   usage: dd [operand...]
//   operands: if= of= ibs= obs= bs= skip= seek= count= conv=lcase,ucase,swab,noerror,notrunc,sync
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "numbers.h"

namespace {

// Each conversion has its own bit, so a conv list becomes one mask that can be tested for several
// conversions at once.
constexpr unsigned CONV_LCASE = 1;
constexpr unsigned CONV_UCASE = 2;
constexpr unsigned CONV_SWAB = 4;
constexpr unsigned CONV_NOERROR = 8;
constexpr unsigned CONV_NOTRUNC = 16;
constexpr unsigned CONV_SYNC = 32;

struct ConvFlag {
    const char *name;
    unsigned bit;
};

constexpr ConvFlag convflags[] = {
    {"lcase", CONV_LCASE}, {"ucase", CONV_UCASE},     {"swab", CONV_SWAB},
    {"noerror", CONV_NOERROR}, {"notrunc", CONV_NOTRUNC}, {"sync", CONV_SYNC},
};

// Zero in bs means that no bs= was given, which is unambiguous because parseblocksize refuses a
// zero size. A count of -1 means no limit, while count=0 copies nothing.
struct Settings {
    const char *inpath = "-";
    const char *outpath = "-";
    size_t ibs = 512, obs = 512, bs = 0;
    long long skip = 0, seek = 0, count = -1;
    unsigned conv = 0;
};

// Block counts shared by copy, which raises them, and report, which prints them. An input block is
// full when the read filled ibs, and an output block when one write moved obs bytes.
long fullin, partialin, fullout, partialout;

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [operand...]\n", progname);
}

void report()
{
    // Goes to stderr because stdout may be carrying the copied data.
    fprintf(stderr, "%ld+%ld records in\n%ld+%ld records out\n", fullin, partialin, fullout, partialout);
}

// Factors joined by "x", each a decimal number with an optional b or k; every
// step is checked so that no product wraps past what read and write accept.
size_t parseblocksize(const char *text)
{
    size_t product = 1;
    const char *p = text;
    for (;;) {
        // Tested at the start of each factor, so an empty text, a leading "x" and a trailing "x"
        // all end here.
        if (!isdigit(static_cast<unsigned char>(*p)))
            fatalmsg("invalid block size expression '%s'\n", text);
        size_t value = 0;
        for (; isdigit(static_cast<unsigned char>(*p)); p++) {
            size_t digit = static_cast<size_t>(*p - '0');
            // Rearranged from value * 10 + digit > SSIZE_MAX, so that the test itself cannot
            // overflow.
            if (value > (SSIZE_MAX - digit) / 10)
                fatalmsg("invalid block size expression '%s'\n", text);
            value = value * 10 + digit;
        }
        size_t scale = *p == 'b' ? 512 : *p == 'k' ? 1024 : 1;
        if (scale != 1)
            p++;
        if (value > SSIZE_MAX / scale)
            fatalmsg("invalid block size expression '%s'\n", text);
        value *= scale;
        // A zero factor would divide by zero here; it passes on and makes the product zero, which
        // is refused after the loop. For "2x4k" the factors are 2 and 4096, giving 8192.
        if (value != 0 && product > SSIZE_MAX / value)
            fatalmsg("invalid block size expression '%s'\n", text);
        product *= value;
        if (*p == '\0')
            break;
        if (*p != 'x')
            fatalmsg("invalid block size expression '%s'\n", text);
        p++;
    }
    if (product == 0)
        fatalmsg("invalid block size expression '%s'\n", text);
    return product;
}

// Adds bits to *conv without clearing it, so repeated conv= operands accumulate. An empty item, as
// in "lcase,,swab", matches no name and is fatal.
void parseconv(const char *list, unsigned *conv)
{
    const char *p = list;
    for (;;) {
        const char *end = strchrnul(p, ',');
        size_t length = static_cast<size_t>(end - p);
        bool known = false;
        for (const ConvFlag &flag : convflags) {
            // The lengths are compared too, because strncmp alone would accept a mere prefix such
            // as "s" for "swab".
            if (strlen(flag.name) == length && strncmp(flag.name, p, length) == 0) {
                *conv |= flag.bit;
                known = true;
            }
        }
        if (!known)
            fatalmsg("unknown conv flag '%.*s'\n", static_cast<int>(length), p);
        if (*end == '\0')
            break;
        p = end + 1;
    }
}

Settings parseoperands(int argc, char **argv)
{
    Settings s;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        const char *eq = strchr(arg, '=');
        if (eq == nullptr)
            usage();
        std::size_t length = static_cast<size_t>(eq - arg);
        const char *value = eq + 1;
        auto is = [&](const char *name) { return strlen(name) == length && strncmp(arg, name, length) == 0; };
        if (is("if"))
            s.inpath = value;
        else if (is("of"))
            s.outpath = value;
        else if (is("ibs"))
            s.ibs = parseblocksize(value);
        else if (is("obs"))
            s.obs = parseblocksize(value);
        else if (is("bs"))
            s.bs = parseblocksize(value);
        else if (is("skip"))
            s.skip = needstrtonum(value, 0, LLONG_MAX);
        else if (is("seek"))
            s.seek = needstrtonum(value, 0, LLONG_MAX);
        else if (is("count"))
            s.count = needstrtonum(value, 0, LLONG_MAX);
        else if (is("conv"))
            parseconv(value, &s.conv);
        else {
            warnmsg("unknown operand '%.*s'\n", static_cast<int>(length), arg);
            usage();
        }
    }
    // Applied after all operands are read, so bs= overrides ibs= and obs= whatever their order:
    // "bs=1k ibs=512" gives 1024 for both.
    if (s.bs != 0)
        s.ibs = s.obs = s.bs;
    return s;
}

// blocks × size as an offset; false when it does not fit.
bool blockoffset(long long blocks, size_t size, off_t *offset)
{
    long long product;
    if (__builtin_mul_overflow(blocks, static_cast<long long>(size), &product))
        return false;
    *offset = product;
    return true;
}

// From the input's current position; where lseek cannot go (a pipe, or an
// offset too large) the blocks are read and dropped. False at the input's end.
bool skipinput(int in, const Settings &s, char *buffer)
{
    off_t offset;
    // A successful seek is not checked against the input's end; when it lands beyond the end of a
    // regular file, copy's first read returns 0.
    if (blockoffset(s.skip, s.ibs, &offset) && lseek(in, offset, SEEK_CUR) >= 0)
        return true;
    // One read counts as one skipped block even when it is short, so on a pipe fewer than skip *
    // ibs bytes may be dropped.
    for (long long i = 0; i < s.skip; i++) {
        ssize_t n = read(in, buffer, s.ibs);
        if (n < 0)
            fatalmsg("read:");
        if (n == 0)
            return false;
    }
    return true;
}

void seekoutput(int out, const Settings &s)
{
    off_t offset;
    if (!blockoffset(s.seek, s.obs, &offset)) {
        errno = EOVERFLOW;
        fatalmsg("lseek:");
    }
    struct stat st;
    // Only a regular file can be cut; a device or a pipe is left as it is.
    if ((s.conv & CONV_NOTRUNC) == 0 && fstat(out, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(out, offset) != 0)
        fatalmsg("ftruncate:");
    // Counted from the start of the output, unlike the skip on the input, which is relative to the
    // current position.
    if (lseek(out, offset, SEEK_SET) < 0)
        fatalmsg("lseek:");
}

struct Converter {
    unsigned conv;
    unsigned char table[256]; // lcase, then ucase, in one look-up
};

// With both case flags set, ucase wins, since it is applied to the result of lcase: 'a' stays 'a'
// and then becomes 'A'.
Converter makeconverter(unsigned conv)
{
    Converter c{conv, {}};
    for (int i = 0; i < 256; i++) {
        int ch = i;
        if (conv & CONV_LCASE)
            ch = tolower(ch);
        if (conv & CONV_UCASE)
            ch = toupper(ch);
        c.table[i] = static_cast<unsigned char>(ch);
    }
    return c;
}

// Swaps the bytes of each pair, eight at a time and then two at a time; an odd last byte stays in
// place. Pairs are counted from p, so they never span two calls.
void swab(unsigned char *p, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        // Copied through memcpy because p may have any alignment. The masks exchange neighbouring
        // bytes, 0x1122334455667788 becoming 0x2211443366558877, which is right in either byte
        // order.
        memcpy(&word, p + i, 8);
        word = ((word & 0x00ff00ff00ff00ffULL) << 8) | ((word >> 8) & 0x00ff00ff00ff00ffULL);
        memcpy(p + i, &word, 8);
    }
    for (; i + 2 <= n; i += 2) {
        unsigned char t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

void convert(const Converter &c, unsigned char *p, size_t n)
{
    if (c.conv & CONV_SWAB)
        swab(p, n);
    if (c.conv & (CONV_LCASE | CONV_UCASE))
        for (size_t i = 0; i < n; i++)
            p[i] = c.table[p[i]];
}

int copy(int in, int out, const Settings &s, char *buffer)
{
    // With bs= and no conversion that changes bytes, each block read is passed on without waiting
    // for a full obs, so a short read gives a short write.
    const bool direct = s.bs != 0 && (s.conv & (CONV_LCASE | CONV_UCASE | CONV_SWAB)) == 0;
    const Converter converter = makeconverter(s.conv);
    size_t fill = 0;
    long long blocks = 0;
    bool ended = false;
    auto more = [&] { return !ended && (s.count < 0 || blocks < s.count); };
    while (more()) {
        while (fill < s.obs && more()) {
            // fill is below obs here, so ibs more bytes fit in the buffer, whose size is ibs plus
            // the larger of the two block sizes.
            ssize_t n = read(in, buffer + fill, s.ibs);
            if (n == 0) {
                ended = true;
                break;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                warnmsg("read:");
                if ((s.conv & CONV_NOERROR) == 0)
                    exit(1);
                report();
                // Past the bad block where the input can seek; reading the
                // same spot again would fail there for ever.
                lseek(in, static_cast<off_t>(s.ibs), SEEK_CUR);
                // Without sync the failed block adds no data and does not count towards count=.
                // With sync it goes on as a read of 0 bytes, becoming a whole block of zeros
                // counted as partial.
                if ((s.conv & CONV_SYNC) == 0)
                    continue;
                n = 0;
            }
            size_t got = static_cast<size_t>(n);
            if (got < s.ibs) {
                partialin++;
                if (s.conv & CONV_SYNC) {
                    memset(buffer + fill + got, 0, s.ibs - got);
                    got = s.ibs;
                }
            } else {
                fullin++;
            }
            blocks++;
            convert(converter, reinterpret_cast<unsigned char *>(buffer + fill), got);
            fill += got;
            if (direct)
                break;
        }
        if (fill == 0)
            break;
        // Once no more input will come, the remainder must be written even when it is shorter than
        // obs.
        const bool last = !more();
        size_t done = 0;
        do {
            size_t piece = fill - done < s.obs ? fill - done : s.obs;
            ssize_t w = write(out, buffer + done, piece);
            if (w < 0) {
                // In a do-while this goes to the loop's condition, which may end the loop; the
                // unwritten bytes are then kept for the next round.
                if (errno == EINTR)
                    continue;
                fatalmsg("write:");
            }
            if (w == 0)
                fatalmsg("write returned 0\n");
            if (static_cast<size_t>(w) < s.obs)
                partialout++;
            else
                fullout++;
            done += static_cast<size_t>(w);
        } while (fill - done >= s.obs || (last && fill > done));
        // The tail moves to the front for the next read to extend. With ibs=3 and obs=2, the first
        // round writes 2 bytes and keeps 1; the next read makes 4, written as two blocks.
        if (done < fill)
            memmove(buffer, buffer + done, fill - done);
        fill -= done;
    }
    report();
    return 0;
}

} // namespace

int ddmain(int argc, char **argv)
{
    progname = argc > 0 ? argv[0] : "dd";
    Settings s = parseoperands(argc, argv);

    int in = 0;
    if (strcmp(s.inpath, "-") != 0 && (in = open(s.inpath, O_RDONLY | O_CLOEXEC)) < 0)
        fatalmsg("open %s:", s.inpath);
    // Before the output is opened: a size that cannot be had leaves it untouched.
    size_t size = s.ibs + (s.ibs > s.obs ? s.ibs : s.obs);
    // Page-aligned: the kernel copies whole pages into and out of it faster.
    void *memory = nullptr;
    if (posix_memalign(&memory, static_cast<size_t>(sysconf(_SC_PAGESIZE)), size) != 0)
        fatalmsg("malloc: out of memory\n");
    char *buffer = static_cast<char *>(memory);
    int out = 1;
    if (strcmp(s.outpath, "-") != 0) {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
        // With a seek the part before the offset must survive, so the file is not emptied here;
        // seekoutput cuts it at the offset instead.
        if ((s.conv & CONV_NOTRUNC) == 0 && s.seek == 0)
            flags |= O_TRUNC;
        if ((out = open(s.outpath, flags, 0666)) < 0)
            fatalmsg("open %s:", s.outpath);
    }
    int status = 0;
    // Input that ends during the skip leaves nothing to copy, so only the zero counts are reported
    // and the status stays 0.
    if (s.skip != 0 && !skipinput(in, s, buffer)) {
        report();
    } else {
        if (s.seek != 0)
            seekoutput(out, s);
        status = copy(in, out, s, buffer);
    }
    free(buffer);
    return status;
}
