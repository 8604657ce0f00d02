// od: dump files as lines of addresses and named characters, characters or integers.
//   usage: od [-bdosvx] [-A addressformat] [-E | -e] [-j skip] [-t outputformat] [file ...]
//   -A d|o|x|n  address radix, or no address     -t list  types: a, c, [doux][1-9CSIL]
//   -E / -e     big- / little-endian units       -j skip  bytes to skip first
//   -N count    bytes to dump at most            -v       accepted (every line is printed)
//   -b -d -o -s -x  the types o1, u2, o2, d2, x2; -c the type c
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "outbuf.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-bdosvx] [-A addressformat] [-E | -e] [-j skip] [-t outputformat] [file ...]\n",
             progname);
}

struct Type {
    char letter; // a, c, d, o, u, x
    int size;    // 1 to 9 bytes
};

// A ready field per byte value for the one-byte types.
struct Field {
    char text[8];
    uint8_t length;
};

struct Dump {
    std::vector<Type> types;
    char radix = 'o';
    bool bigendian = false;
    int64_t skip = 0;
    int64_t limit = -1;
    int64_t end = INT64_MAX; // skip + limit, saturated
    size_t linelength = 16;
    std::vector<unsigned char> partial; // the bytes of an unfinished line
    int64_t consumed = 0;               // skipped bytes included: the next byte's address
    Field fields[6][256];               // a, c, o1, u1, x1, d1
    int status = 0;
};

constexpr const char *names[33] = {"nul", "soh", "stx", "etx", "eot", "enq", "ack", "bel", "bs", "ht", "nl",
                                   "vt",  "ff",  "cr",  "so",  "si",  "dle", "dc1", "dc2", "dc3", "dc4", "nak",
                                   "syn", "etb", "can", "em",  "sub", "esc", "fs",  "gs",  "rs",  "us",  "sp"};

void setfield(Field &f, const char *text)
{
    int n = snprintf(f.text, sizeof f.text, "%s", text);
    f.length = static_cast<uint8_t>(n);
}

void makefields(Dump &d)
{
    char text[16];
    for (int b = 0; b < 256; b++) {
        int c = b & 0x7f;
        if (c <= 32)
            snprintf(text, sizeof text, " %3s", names[c]);
        else if (c == 127)
            snprintf(text, sizeof text, " %3s", "del");
        else
            snprintf(text, sizeof text, " %3c", c);
        setfield(d.fields[0][b], text);

        const char *escape = nullptr;
        switch (b) {
        case 0: escape = "\\0"; break;
        case '\a': escape = "\\a"; break;
        case '\b': escape = "\\b"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\v': escape = "\\v"; break;
        case '\f': escape = "\\f"; break;
        case '\r': escape = "\\r"; break;
        }
        if (escape != nullptr)
            snprintf(text, sizeof text, " %3s", escape);
        else if (b >= 32 && b <= 126)
            snprintf(text, sizeof text, " %3c", b);
        else
            snprintf(text, sizeof text, " %3o", b);
        setfield(d.fields[1][b], text);

        snprintf(text, sizeof text, " %3o", b);
        setfield(d.fields[2][b], text);
        snprintf(text, sizeof text, " %3u", b);
        setfield(d.fields[3][b], text);
        snprintf(text, sizeof text, " %3x", b);
        setfield(d.fields[4][b], text);
        snprintf(text, sizeof text, " % 3d", static_cast<signed char>(b));
        setfield(d.fields[5][b], text);
    }
}

// The table of ready fields for a one-byte type, or -1.
int fieldtable(const Type &t)
{
    if (t.letter == 'a')
        return 0;
    if (t.letter == 'c')
        return 1;
    if (t.size != 1)
        return -1;
    switch (t.letter) {
    case 'o': return 2;
    case 'u': return 3;
    case 'x': return 4;
    default: return 5;
    }
}

// The digits of v in the radix, right to left from end; their count. Constant
// divisors let the compiler use shifts and multiplications.
template <unsigned radix>
size_t digitsin(char *end, uint64_t v)
{
    static const char hex[] = "0123456789abcdef";
    char *p = end;
    do {
        *--p = hex[v % radix];
        v /= radix;
    } while (v != 0);
    return static_cast<size_t>(end - p);
}

size_t digitsof(char *end, uint64_t v, int radix)
{
    switch (radix) {
    case 8: return digitsin<8>(end, v);
    case 10: return digitsin<10>(end, v);
    default: return digitsin<16>(end, v);
    }
}

void putaddress(Dump &d, OutputBuffer &out, int64_t address)
{
    char *p = out.reserve(32);
    if (d.radix == 'n') {
        *p = ' ';
        out.length += 1;
        return;
    }
    char digits[32];
    int radix = d.radix == 'd' ? 10 : d.radix == 'x' ? 16 : 8;
    size_t n = digitsof(digits + sizeof digits, static_cast<uint64_t>(address), radix);
    size_t zeros = n < 7 ? 7 - n : 0;
    memset(p, '0', zeros);
    memcpy(p + zeros, digits + sizeof digits - n, n);
    out.length += zeros + n;
}

// One integer unit: a blank, then the value right-aligned in 4 x size - 1 places
// (a sign position in front of the digits for d, as printf's blank flag gives).
void putinteger(const Dump &d, OutputBuffer &out, const unsigned char *unit, const Type &t)
{
    uint64_t v = 0;
    if (d.bigendian) {
        for (int i = 0; i < t.size; i++)
            v = (v << 8) | unit[i];
    } else {
        for (int i = 0; i < t.size && i < 8; i++)
            v |= static_cast<uint64_t>(unit[i]) << (8 * i);
    }
    char digits[40];
    char *end = digits + sizeof digits;
    size_t n;
    if (t.letter == 'd') {
        int64_t s;
        if (t.size < 8) {
            int shift = 64 - 8 * t.size;
            s = static_cast<int64_t>(v << shift) >> shift;
        } else {
            s = static_cast<int64_t>(v);
        }
        uint64_t magnitude = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
        n = digitsof(end, magnitude, 10);
        digits[sizeof digits - ++n] = s < 0 ? '-' : ' ';
    } else {
        n = digitsof(end, v, t.letter == 'o' ? 8 : t.letter == 'u' ? 10 : 16);
    }
    size_t width = static_cast<size_t>(4 * t.size - 1);
    size_t pad = n < width ? width - n : 0;
    char *p = out.reserve(1 + pad + n);
    *p++ = ' ';
    memset(p, ' ', pad);
    memcpy(p + pad, end - n, n);
    out.length += 1 + pad + n;
}

// One line per type over a whole line of bytes; 0 bytes print the address alone.
void putline(Dump &d, OutputBuffer &out, const unsigned char *bytes, size_t shown, int64_t address)
{
    putaddress(d, out, address);
    if (shown == 0) {
        out.append("\n", 1);
        return;
    }
    bool first = true;
    for (const Type &t : d.types) {
        if (!first) {
            size_t blanks = d.radix == 'n' ? 1 : 7;
            char *p = out.reserve(blanks);
            memset(p, ' ', blanks);
            out.length += blanks;
        }
        first = false;
        int table = fieldtable(t);
        if (table >= 0) {
            const Field *fields = d.fields[table];
            // Fields of up to 5 bytes, each copied as 8.
            char *p = out.reserve(8 * shown);
            char *q = p;
            for (size_t i = 0; i < shown; i++) {
                const Field &f = fields[bytes[i]];
                memcpy(q, f.text, 8);
                q += f.length;
            }
            out.length += static_cast<size_t>(q - p);
        } else {
            for (size_t at = 0; at < shown; at += static_cast<size_t>(t.size))
                putinteger(d, out, bytes + at, t);
        }
        out.append("\n", 1);
    }
}

// Dumps bytes taken from the input, whole lines straight from the buffer.
void dumpbytes(Dump &d, OutputBuffer &out, const unsigned char *bytes, size_t count)
{
    size_t L = d.linelength;
    if (!d.partial.empty()) {
        size_t take = std::min(count, L - d.partial.size());
        d.partial.insert(d.partial.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        d.consumed += static_cast<int64_t>(take);
        if (d.partial.size() < L)
            return;
        putline(d, out, d.partial.data(), L, d.consumed - static_cast<int64_t>(L));
        d.partial.clear();
    }
    while (count >= L && !out.failed) {
        putline(d, out, bytes, L, d.consumed);
        bytes += L;
        count -= L;
        d.consumed += static_cast<int64_t>(L);
    }
    d.partial.assign(bytes, bytes + count);
    d.consumed += static_cast<int64_t>(count);
}

constexpr size_t readsize = 128 * 1024;

// Up to want bytes of the operand; 0 at its end or after a read error (a warning,
// status 1).
size_t readpart(Dump &d, int fd, const char *name, unsigned char *buffer, size_t want)
{
    ssize_t n = readretry(fd, buffer, want);
    if (n < 0) {
        warnmsg("read %s:", name);
        d.status = 1;
        return 0;
    }
    return static_cast<size_t>(n);
}

// One operand: the rest of the skip (by lseek where the file's size allows), then
// its bytes up to the limit. A read error is a warning; the dump goes on.
void dumpfd(Dump &d, OutputBuffer &out, int fd, const char *name, unsigned char *buffer)
{
    if (d.consumed < d.skip) {
        struct stat st;
        off_t at;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (at = lseek(fd, 0, SEEK_CUR)) >= 0 && st.st_size > at) {
            int64_t jump = std::min<int64_t>(d.skip - d.consumed, st.st_size - at);
            if (lseek(fd, jump, SEEK_CUR) >= 0)
                d.consumed += jump;
        }
    }
    while (d.consumed < d.skip) {
        size_t want = static_cast<size_t>(std::min<int64_t>(d.skip - d.consumed, readsize));
        size_t n = readpart(d, fd, name, buffer, want);
        if (n == 0)
            return;
        d.consumed += static_cast<int64_t>(n);
    }
    while (!out.failed) {
        size_t want = readsize;
        if (d.end - d.consumed < static_cast<int64_t>(want))
            want = static_cast<size_t>(d.end - d.consumed);
        if (want == 0)
            return;
        size_t n = readpart(d, fd, name, buffer, want);
        if (n == 0)
            return;
        dumpbytes(d, out, buffer, n);
    }
}

// The partial line, padded with zeros to whole units, and the address line; nothing
// when the skip was longer than all the input.
void finish(Dump &d, OutputBuffer &out)
{
    if (d.consumed < d.skip)
        return;
    if (!d.partial.empty()) {
        size_t shown = d.partial.size();
        int64_t address = d.consumed - static_cast<int64_t>(shown);
        size_t widest = 1;
        for (const Type &t : d.types)
            widest = std::max(widest, static_cast<size_t>(t.size));
        std::vector<unsigned char> padded(d.linelength + widest, 0);
        memcpy(padded.data(), d.partial.data(), shown);
        // Each type shows its units up to the last one the bytes reach.
        putline(d, out, padded.data(), shown, address);
    }
    putline(d, out, nullptr, 0, d.consumed);
}

// -t list: a and c take one byte; d, o, u and x an optional size.
void parsetypes(Dump &d, const char *list)
{
    for (const char *p = list; *p != '\0';) {
        char letter = *p++;
        if (letter == 'a' || letter == 'c') {
            d.types.push_back({letter, 1});
            continue;
        }
        if (strchr("doux", letter) == nullptr)
            usage();
        int size = 4;
        if (*p >= '1' && *p <= '9')
            size = *p++ - '0';
        else if (*p == 'C')
            size = 1, p++;
        else if (*p == 'S')
            size = 2, p++;
        else if (*p == 'I')
            size = 4, p++;
        else if (*p == 'L')
            size = 8, p++;
        d.types.push_back({letter, size});
    }
}

int64_t offset(const char *text)
{
    int64_t v = parseoffset(text);
    if (v < 0)
        usage();
    return v;
}

size_t gcd(size_t a, size_t b)
{
    while (b != 0) {
        size_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

} // namespace

int odmain(int argc, char **argv)
{
    progname = argv[0];
    static Dump d;
    static const unsigned char probe[2] = {0x00, 0xff};
    uint16_t host;
    memcpy(&host, probe, 2);
    d.bigendian = host == 0x00ff;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "A:EeN:bcdj:ost:vx")) != -1) {
        switch (letter) {
        case 'A':
            if (scan.value[0] == '\0' || scan.value[1] != '\0' || strchr("doxn", scan.value[0]) == nullptr)
                usage();
            d.radix = scan.value[0];
            break;
        case 'E': d.bigendian = true; break;
        case 'e': d.bigendian = false; break;
        case 'N': d.limit = offset(scan.value); break;
        case 'j': d.skip = offset(scan.value); break;
        case 'b': d.types.push_back({'o', 1}); break;
        case 'c': d.types.push_back({'c', 1}); break;
        case 'd': d.types.push_back({'u', 2}); break;
        case 'o': d.types.push_back({'o', 2}); break;
        case 's': d.types.push_back({'d', 2}); break;
        case 'x': d.types.push_back({'x', 2}); break;
        case 't': parsetypes(d, scan.value); break;
        case 'v': break;
        default: usage();
        }
    }
    if (d.types.empty())
        d.types.push_back({'o', 4});
    size_t L = 1;
    for (const Type &t : d.types)
        L = L / gcd(L, static_cast<size_t>(t.size)) * static_cast<size_t>(t.size);
    while (L < 16)
        L *= 2;
    d.linelength = L;
    // skip + limit saturates instead of overflowing.
    if (d.limit >= 0)
        d.end = d.limit > INT64_MAX - d.skip ? INT64_MAX : d.skip + d.limit;
    makefields(d);

    OutputBuffer out(stdout);
    auto *buffer = static_cast<unsigned char *>(needmalloc(readsize));
    argc -= scan.index;
    argv += scan.index;
    if (argc == 0)
        dumpfd(d, out, 0, "<stdin>", buffer);
    for (int i = 0; i < argc && !out.failed; i++) {
        if (strcmp(argv[i], "-") == 0) {
            dumpfd(d, out, 0, "<stdin>", buffer);
            continue;
        }
        int fd = abovestdfd(open(argv[i], O_RDONLY));
        if (fd < 0) {
            warnmsg("open %s:", argv[i]);
            d.status = 1;
            continue;
        }
        dumpfd(d, out, fd, argv[i], buffer);
        close(fd);
    }
    if (!out.failed)
        finish(d, out);
    out.flush();
    free(buffer);
    int status = d.status;
    status |= closecheck(stdout, "<stdout>");
    status |= closecheck(stderr, "<stderr>");
    return status;
}
