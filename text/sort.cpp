// sort: order the lines of files by keys, or check that they are in order.
//
// usage: sort [-Cbcdfimnru] [-o outfile] [-t delim] [-k def]... [file ...]
//   -C  check the order without messages   -c  check the order
//   -b  skip blanks before keys            -d  only blanks and alphanumerics count
//   -f  fold to upper case                 -i  only printable characters count
//   -k  key F[.C][mods][,F[.C][mods]]      -m  accepted and ignored
//   -n  numeric   -o  output file   -r  reverse   -t  field delimiter   -u  unique
//
// Global modifiers reach only the keys defined after them. The whole line,
// compared byte by byte, breaks ties, so the order is total and the result
// does not depend on how the lines are sorted: all input is read into one
// arena, each line's keys are cut into short prefixes that are worked out once
// per line and decide the comparisons, and the lines are dealt into buckets
// of key ranges that are sorted on several threads and written in order.
#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "runes.h"
#include "utf8.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

constexpr const char USAGE[] =
    "usage: %s [-Cbcdfimnru] [-o outfile] [-t delim] [-k def]... [file ...]\n";

// Modifier bits of a key.
constexpr unsigned KEY_NUMERIC = 0x01;
constexpr unsigned KEY_BLANKSTART = 0x02;
constexpr unsigned KEY_BLANKEND = 0x04;
constexpr unsigned KEY_REVERSE = 0x08;
constexpr unsigned KEY_DICTIONARY = 0x10;
constexpr unsigned KEY_FOLD = 0x20;
constexpr unsigned KEY_PRINTING = 0x40;
constexpr unsigned KEY_RUNEWISE = KEY_DICTIONARY | KEY_FOLD | KEY_PRINTING;

struct SortKey {
    long startfield;
    long endfield;  // 0: to the end of the line
    long startchar;
    long endchar;   // 0: to the end of the end field
    unsigned modifiers;
};

std::vector<SortKey> keys;
size_t tiebreaker = SIZE_MAX; // index of the whole-line key appended behind others
const char *delimiter = nullptr;
size_t delimiterlength = 0;
bool uniqueflag = false;
bool checkflag = false;
bool quietflag = false;

[[noreturn]] void usage()
{
    fatalmsgst(2, USAGE, progname);
}

// ---------------------------------------------------------------- key definitions

bool parsemodifiers(const char *&p, unsigned &modifiers, unsigned blankbit)
{
    for (; (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'); p++) {
        switch (*p) {
        case 'b': modifiers |= blankbit; break;
        case 'd': modifiers |= KEY_DICTIONARY; break;
        case 'f': modifiers |= KEY_FOLD; break;
        case 'i': modifiers |= KEY_PRINTING; break;
        case 'n': modifiers |= KEY_NUMERIC; break;
        case 'r': modifiers |= KEY_REVERSE; break;
        default: return false;
        }
    }
    return true;
}

SortKey parsekey(const char *text, unsigned global)
{
    SortKey key{0, 0, 1, 0, global};
    char *end;
    key.startfield = strtol(text, &end, 10);
    if (key.startfield <= 0)
        fatalmsgst(2, "invalid start column in key definition\n");
    const char *p = end;
    if (*p == '.') {
        key.startchar = strtol(p + 1, &end, 10);
        if (key.startchar <= 0)
            fatalmsgst(2, "invalid start character in key definition\n");
        p = end;
    }
    if (!parsemodifiers(p, key.modifiers, KEY_BLANKSTART))
        fatalmsgst(2, "invalid start flags in key definition\n");
    if (*p == ',') {
        key.endfield = strtol(p + 1, &end, 10);
        if (key.endfield < 0)
            fatalmsgst(2, "invalid end column in key definition\n");
        p = end;
        if (*p == '.') {
            key.endchar = strtol(p + 1, &end, 10);
            if (key.endchar < 0)
                fatalmsgst(2, "invalid end character in key definition\n");
            p = end;
        }
        if (!parsemodifiers(p, key.modifiers, KEY_BLANKEND))
            fatalmsgst(2, "invalid end flags in key definition\n");
    }
    if (*p != '\0')
        fatalmsgst(2, "invalid key definition\n");
    return key;
}

// ---------------------------------------------------------------- key extraction

// A line runs from its first byte to `last`, its newline; no step goes past it.

inline bool isblankbyte(char c)
{
    return c == ' ' || c == '\t';
}

const char *passblanks(const char *p, const char *last)
{
    while (p < last && isblankbyte(*p))
        p++;
    return p;
}

// Skips count fields. A huge count stops at the newline instead of looping on.
const char *skipfields(const char *p, const char *last, long count)
{
    for (; count > 0 && p < last; count--) {
        if (delimiterlength != 0) {
            const char *d = memfind(p, size_t(last - p) + 1, delimiter, delimiterlength);
            p = d == nullptr || size_t(last - d) < delimiterlength ? last : d + delimiterlength;
        } else {
            p = passblanks(p, last);
            while (p < last && !isblankbyte(*p))
                p++;
        }
    }
    return p;
}

// The end of the field that starts at p: its delimiter, or the blank or newline after it.
const char *fieldend(const char *p, const char *last)
{
    if (delimiterlength != 0) {
        const char *d = memfind(p, size_t(last - p) + 1, delimiter, delimiterlength);
        return d == nullptr ? last : d;
    }
    p = passblanks(p, last);
    while (p < last && !isblankbyte(*p))
        p++;
    return p;
}

// Advances count UTF-8 characters, stopping at the newline.
const char *advancechars(const char *p, const char *last, long count)
{
    for (; count > 0 && p < last; count--) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            p++;
            continue;
        }
        CodePoint ignored;
        size_t used = charntorune(&ignored, p, size_t(last - p) + 1);
        p += used == 0 ? 1 : used;
    }
    return p;
}

struct Span {
    const char *start;
    size_t length;
};

Span extractkey(const char *line, size_t length, const SortKey &key)
{
    const char *last = line + length - 1;
    const char *start = skipfields(line, last, key.startfield - 1);
    if (key.modifiers & KEY_BLANKSTART)
        start = passblanks(start, last);
    start = advancechars(start, last, key.startchar - 1);
    const char *end = last;
    if (key.endfield != 0) {
        end = skipfields(line, last, key.endfield - 1);
        if (key.modifiers & KEY_BLANKEND)
            end = passblanks(end, last);
        end = key.endchar > 0 ? advancechars(end, last, key.endchar) : fieldend(end, last);
    }
    return Span{start, end > start ? size_t(end - start) : 0};
}

// ---------------------------------------------------------------- comparisons

// What strtod makes of the key's text (which ends at the key's end or a NUL).
// Plain decimals are converted here: a mantissa of at most 2^53 divided by an
// exact power of ten rounds exactly as strtod does; all else goes to strtod.
double keynumber(const char *s, size_t n)
{
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        i++;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    size_t afterSign = i;
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool any = false;
    for (bool point = false;; i++) {
        if (i < n && s[i] >= '0' && s[i] <= '9') {
            any = true;
            fraction += point;
            if (mantissa != 0 || s[i] != '0') {
                if (++digits > 19)
                    goto slow;
                mantissa = mantissa * 10 + uint64_t(s[i] - '0');
            }
        } else if (i < n && s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) {
        char c = afterSign < n ? char(s[afterSign] | 0x20) : '\0';
        if (c == 'i' || c == 'n')
            goto slow; // inf, infinity, nan
        return 0;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'x' || s[i] == 'X'))
        goto slow; // an exponent or a hexadecimal number
    if (mantissa > (uint64_t(1) << 53) || fraction > 22)
        goto slow;
    {
        double v = double(mantissa);
        if (fraction != 0)
            v /= powers[fraction];
        return negative ? -v : v;
    }
slow:
    // Comparisons of the output stage (-u) must not allocate; numbers this
    // long are rare.
    char shortcopy[128];
    if (n < sizeof shortcopy) {
        memcpy(shortcopy, s, n);
        shortcopy[n] = '\0';
        return strtod(shortcopy, nullptr);
    }
    thread_local std::string copy;
    copy.assign(s, n);
    return strtod(copy.c_str(), nullptr);
}

// An order-preserving image of a number. NaN is placed below every number and
// equal only to NaN: compared as "neither less nor greater" it would equal
// every number and leave no consistent order.
uint64_t numberorder(double v)
{
    if (std::isnan(v))
        return 0;
    if (v == 0)
        v = 0; // -0 equals 0
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits >> 63 ? ~bits : bits | uint64_t(1) << 63;
}

// For each ASCII code point, what the d, i and f modifiers do to it; taken
// from the code-point classes once, so that the hot loop needs no lookups.
struct AsciiRune {
    bool dictionary; // kept by d
    bool printing;   // kept by i
    unsigned char upper;
};
AsciiRune asciirunes[128];

void setupascii()
{
    for (CodePoint c = 0; c < 128; c++) {
        asciirunes[c].dictionary = runeisblank(c) || runeisalnum(c);
        asciirunes[c].printing = runeisprint(c);
        asciirunes[c].upper = static_cast<unsigned char>(runetoupper(c));
    }
}

bool runeignored(CodePoint c, unsigned modifiers)
{
    bool dictionary, printing;
    if (c < 128) {
        dictionary = asciirunes[c].dictionary;
        printing = asciirunes[c].printing;
    } else {
        dictionary = runeisblank(c) || runeisalnum(c);
        printing = runeisprint(c);
    }
    return ((modifiers & KEY_DICTIONARY) && !dictionary) || ((modifiers & KEY_PRINTING) && !printing);
}

// The next code point of a key that the modifiers keep, folded under f; 0 at
// the end of the key or at a NUL, which ends a key.
CodePoint nextrune(const char *&p, const char *end, unsigned modifiers)
{
    for (;;) {
        if (p >= end)
            return 0;
        CodePoint c;
        unsigned char b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            c = b;
            p++;
        } else {
            size_t used = charntorune(&c, p, size_t(end - p));
            if (used == 0) { // cut off by the key's end
                c = RUNEERROR;
                used = size_t(end - p);
            }
            p += used;
        }
        if (c == 0)
            return 0;
        if ((modifiers & (KEY_DICTIONARY | KEY_PRINTING)) && runeignored(c, modifiers))
            continue;
        if (modifiers & KEY_FOLD)
            c = c < 128 ? asciirunes[c].upper : runetoupper(c);
        return c;
    }
}

int runewisecmp(Span a, Span b, unsigned modifiers)
{
    const char *p = a.start, *q = b.start;
    for (;;) {
        CodePoint x = nextrune(p, a.start + a.length, modifiers);
        CodePoint y = nextrune(q, b.start + b.length, modifiers);
        if (x == 0 || x != y)
            return x - y;
    }
}

int comparekeys(Span a, Span b, unsigned modifiers)
{
    if (modifiers & KEY_NUMERIC) {
        uint64_t x = numberorder(keynumber(a.start, a.length));
        uint64_t y = numberorder(keynumber(b.start, b.length));
        return x < y ? -1 : x > y;
    }
    if (modifiers & KEY_RUNEWISE)
        return runewisecmp(a, b, modifiers);
    TextLine x{const_cast<char *>(a.start), a.length};
    TextLine y{const_cast<char *>(b.start), b.length};
    return textlinecmp(&x, &y);
}

// Compares two lines (each with its newline) key by key from key `first`;
// without the tie-breaker when `withtiebreaker` is false.
int keyedcmp(const char *a, size_t alength, const char *b, size_t blength, size_t first,
             bool withtiebreaker)
{
    for (size_t k = first; k < keys.size(); k++) {
        if (k == tiebreaker && !withtiebreaker)
            continue;
        const SortKey &key = keys[k];
        int result = comparekeys(extractkey(a, alength, key), extractkey(b, blength, key),
                                 key.modifiers);
        if (result != 0) {
            result = result < 0 ? -1 : 1;
            return key.modifiers & KEY_REVERSE ? -result : result;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- prefixes

// A key is cut into 56-bit prefixes whose order agrees with the key's own.
// Text gives 6 bytes per level and, in the low byte, how many bytes were left
// (7 meaning "more follow"), so that equal prefixes mean either "equal so far,
// go on" or "equal to the end"; a number gives its 64-bit image in two levels.
enum KeyKind { KIND_BYTES, KIND_NUMBER, KIND_RUNES };

KeyKind keykind(const SortKey &key)
{
    if (key.modifiers & KEY_NUMERIC)
        return KIND_NUMBER;
    return key.modifiers & KEY_RUNEWISE ? KIND_RUNES : KIND_BYTES;
}

constexpr uint64_t PREFIXMASK = (uint64_t(1) << 56) - 1;
constexpr size_t LEVELBYTES = 6;
constexpr size_t MORE = 7;     // the count byte when bytes follow this level
constexpr int MAXLEVEL = 40;   // deeper ties go to the full comparison

uint64_t bytesprefix(const char *s, size_t n, int level)
{
    size_t skip = size_t(level) * LEVELBYTES;
    size_t left = n > skip ? n - skip : 0;
    if (left == 0)
        return 0;
    // The arena holds spare bytes after its end, so the load never faults.
    uint64_t v;
    memcpy(&v, s + skip, sizeof v);
    v = __builtin_bswap64(v) >> 16; // the first 6 bytes, in order
    if (left < LEVELBYTES)
        v &= ~(~uint64_t(0) >> (8 * left)) >> 16;
    return v << 8 | (left < MORE ? left : MORE);
}

// The kept code points in an order-preserving code: ASCII as itself, the rest
// as three bytes from 0x80 up, so that lower code points and shorter
// sequences come first exactly as in runewisecmp.
uint64_t runesprefix(Span key, unsigned modifiers, int level)
{
    size_t skip = size_t(level) * LEVELBYTES;
    uint64_t v = 0;
    size_t at = 0, taken = 0;
    const char *p = key.start;
    while (taken < MORE) {
        CodePoint c = nextrune(p, key.start + key.length, modifiers);
        if (c == 0)
            break;
        uint32_t code = uint32_t(c);
        int count = 1;
        if (c >= 0x80) {
            code += 0x800000;
            count = 3;
        }
        for (int shift = 8 * (count - 1); shift >= 0 && taken < MORE; shift -= 8, at++) {
            if (at < skip)
                continue;
            if (taken < LEVELBYTES)
                v |= uint64_t((code >> shift) & 0xFF) << (8 * (LEVELBYTES - taken));
            taken++;
        }
    }
    return v | taken;
}

uint64_t keyprefix(const char *line, size_t length, size_t k, int level)
{
    const SortKey &key = keys[k];
    Span span = extractkey(line, length, key);
    uint64_t v;
    switch (keykind(key)) {
    case KIND_NUMBER: {
        uint64_t image = numberorder(keynumber(span.start, span.length));
        v = level == 0 ? image >> 8 : image & 0xFF;
        break;
    }
    case KIND_RUNES: v = runesprefix(span, key.modifiers, level); break;
    default: v = bytesprefix(span.start, span.length, level); break;
    }
    return key.modifiers & KEY_REVERSE ? ~v & PREFIXMASK : v;
}

// ---------------------------------------------------------------- the lines

// One line in 12 bytes: a prefix of its keys (the high 56 bits of `word`)
// and its offset in the arena (40 bits: the low byte of `word`, then `low`).
// The length is found again from the newline when it is needed.
struct __attribute__((packed)) Record {
    uint64_t word;
    uint32_t low;
};
static_assert(sizeof(Record) == 12);
constexpr size_t SPARE = 8;
constexpr size_t MAXARENA = size_t(1) << 40;

char *arena = nullptr;
size_t arenaused = 0;
size_t arenacapacity = 0;

inline uint64_t recordprefix(const Record &r)
{
    return r.word >> 8;
}

inline void setprefix(Record &r, uint64_t prefix)
{
    r.word = prefix << 8 | (r.word & 0xFF);
}

inline const char *recordline(const Record &r)
{
    return arena + ((r.word & 0xFF) << 32 | r.low);
}

inline size_t linelength(const char *line)
{
    return size_t(static_cast<const char *>(memchr(line, '\n', size_t(arena + arenaused - line))) -
                  line) + 1;
}

// A key that is the line as it stands, up to its newline.
inline bool wholeline(const SortKey &key)
{
    return key.startfield == 1 && key.startchar == 1 && key.endfield == 0 &&
           !(key.modifiers & (KEY_BLANKSTART | KEY_NUMERIC | KEY_RUNEWISE));
}

// keyprefix for a line whose length is not at hand. For a whole-line key the
// newline is looked for only among the 8 bytes the level reads.
uint64_t levelprefix(const char *line, size_t k, int level)
{
    const SortKey &key = keys[k];
    if (!wholeline(key))
        return keyprefix(line, linelength(line), k, level);
    uint64_t raw;
    memcpy(&raw, line + size_t(level) * LEVELBYTES, sizeof raw);
    uint64_t x = raw ^ 0x0A0A0A0A0A0A0A0AULL;
    uint64_t newlines = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
    size_t left = newlines == 0 ? MORE : size_t(__builtin_ctzll(newlines)) / 8;
    if (left > MORE)
        left = MORE;
    uint64_t v = __builtin_bswap64(raw) >> 16;
    if (left < LEVELBYTES)
        v &= ~(~uint64_t(0) >> (8 * left)) >> 16;
    v = v << 8 | left;
    return key.modifiers & KEY_REVERSE ? ~v & PREFIXMASK : v;
}

inline Record makerecord(const char *line, size_t length)
{
    uint64_t offset = uint64_t(line - arena);
    return Record{keyprefix(line, length, 0, 0) << 8 | offset >> 32, uint32_t(offset)};
}

inline int recordcmp(const Record &a, const Record &b, bool withtiebreaker)
{
    const char *x = recordline(a), *y = recordline(b);
    return keyedcmp(x, linelength(x), y, linelength(y), 0, withtiebreaker);
}

inline bool recordless(const Record &a, const Record &b)
{
    uint64_t x = recordprefix(a), y = recordprefix(b);
    if (x != y)
        return x < y;
    return recordcmp(a, b, true) < 0;
}

// Whether two neighbours in sorted order differ in their keys (for -u).
inline bool keysdiffer(const Record &a, const Record &b)
{
    return recordprefix(a) != recordprefix(b) || recordcmp(a, b, false) != 0;
}

inline bool prefixless(const Record &a, const Record &b)
{
    return recordprefix(a) < recordprefix(b);
}

inline bool fullless(const Record &a, const Record &b)
{
    return recordcmp(a, b, true) < 0;
}

// Sorts records whose keys agree before key k's level `level`, which their
// prefixes now hold: by prefix, then each run of equal prefixes by the next
// level or the next key. Each level reads each line once, where a comparison
// sort would read both lines of every tie again and again.
void refine(Record *begin, Record *end, size_t k, int level)
{
    std::sort(begin, end, prefixless);
    bool reverse = keys[k].modifiers & KEY_REVERSE;
    bool number = keykind(keys[k]) == KIND_NUMBER;
    for (Record *run = begin; run < end;) {
        Record *next = run + 1;
        uint64_t prefix = recordprefix(*run);
        while (next < end && recordprefix(*next) == prefix)
            next++;
        if (next - run > 1) {
            size_t nextkey = k;
            int nextlevel = level + 1;
            uint64_t left = (reverse ? ~prefix : prefix) & 0xFF;
            if (number ? level == 1 : left < MORE) {
                nextkey = k + 1;
                nextlevel = 0;
            }
            if (nextkey == keys.size()) {
                // Equal in every key, the whole line included: the same bytes.
            } else if (nextlevel > MAXLEVEL) {
                std::sort(run, next, fullless);
            } else {
                for (Record *r = run; r < next; r++)
                    setprefix(*r, levelprefix(recordline(*r), nextkey, nextlevel));
                refine(run, next, nextkey, nextlevel);
            }
        }
        run = next;
    }
}

// Whether the lines are all the same bytes, and so equal in every key: many
// copies of a line need no refining at all.
bool identical(const Record *begin, const Record *end)
{
    const char *first = recordline(*begin);
    size_t length = linelength(first);
    for (const Record *r = begin + 1; r < end; r++) {
        const char *line = recordline(*r);
        if (linelength(line) != length || memcmp(line, first, length) != 0)
            return false;
    }
    return true;
}

// Sorts records by their first prefix, then refines each run of equal ones
// and gives it its first prefix back.
void sortrange(Record *begin, Record *finish)
{
    std::sort(begin, finish, prefixless);
    for (Record *run = begin; run < finish;) {
        Record *next = run + 1;
        uint64_t first = recordprefix(*run);
        while (next < finish && recordprefix(*next) == first)
            next++;
        if (next - run > 1 && !identical(run, next)) {
            refine(run, next, 0, 0);
            for (Record *q = run; q < next; q++)
                setprefix(*q, first);
        }
        run = next;
    }
}

// ---------------------------------------------------------------- threads

// Runs task(0) to task(count - 1) on threads of their own; if no thread can be
// started the rest run here, so the result is the same either way.
template <typename Task>
void parallel(size_t count, Task task)
{
    std::vector<std::thread> threads;
    size_t i = 1;
    try {
        for (; i < count; i++)
            threads.emplace_back(task, i);
    } catch (const std::system_error &) {
    }
    for (size_t rest = i; rest < count; rest++)
        task(rest);
    task(0);
    for (std::thread &t : threads)
        t.join();
}

// Less work than this per thread is not worth a thread.
size_t bytespertask = size_t(1) << 20;

// Threads for work on this many bytes, up to 16.
size_t taskcount(size_t bytes)
{
    // The processors this process may run on, not all those of the machine.
    cpu_set_t set;
    size_t hardware = sched_getaffinity(0, sizeof set, &set) == 0
                          ? size_t(CPU_COUNT(&set))
                          : size_t(std::thread::hardware_concurrency());
    size_t count = hardware == 0 ? 1 : hardware > 16 ? 16 : hardware;
    size_t bysize = bytes / bytespertask;
    if (bysize < count)
        count = bysize == 0 ? 1 : bysize;
    return count;
}

// ---------------------------------------------------------------- input

void arenareserve(size_t extra)
{
    if (arenacapacity - arenaused >= extra + SPARE)
        return;
    size_t want = arenaused + extra + SPARE;
    size_t grown = arenacapacity + arenacapacity / 2;
    arenacapacity = want > grown ? want : grown;
    if (arenacapacity > MAXARENA)
        fatalmsg("realloc: out of memory\n");
    arena = static_cast<char *>(needrealloc(arena, arenacapacity));
}

// Reads `size` bytes from `offset` on several threads at once; false when
// any share came short, and the caller reads again the ordinary way.
bool readparallel(int fd, off_t offset, size_t size, size_t tasks)
{
    std::vector<char> complete(tasks, 0);
    size_t share = (size / tasks + 4095) & ~size_t(4095);
    parallel(tasks, [&](size_t i) {
        size_t from = i * share, to = from + share < size ? from + share : size;
        while (from < to) {
            ssize_t got = pread(fd, arena + arenaused + from, to - from, offset + off_t(from));
            if (got <= 0)
                return;
            from += size_t(got);
        }
        complete[i] = 1;
    });
    return std::all_of(complete.begin(), complete.end(), [](char c) { return c != 0; });
}

// Reads a whole input onto the end of the arena; its last line gets a newline.
void readinput(FILE *stream)
{
    size_t start = arenaused;
    struct stat st;
    if (fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        size_t size = size_t(st.st_size);
        arenareserve(size + 65536);
        // A large file is read on several threads, which share the page faults.
        off_t offset = lseek(fileno(stream), 0, SEEK_CUR);
        size_t tasks = taskcount(size / 16);
        if (tasks > 1 && offset == 0 && readparallel(fileno(stream), 0, size, tasks)) {
            arenaused += size;
            fseeko(stream, off_t(size), SEEK_SET);
        }
    }
    for (;;) {
        // One byte stays free for the newline of a last line without one.
        if (arenacapacity - arenaused < SPARE + 4096)
            arenareserve(1 << 20);
        size_t room = arenacapacity - arenaused - SPARE - 1;
        size_t n = fread(arena + arenaused, 1, room, stream);
        arenaused += n;
        if (n < room && (feof(stream) || ferror(stream)))
            break;
    }
    if (arenaused > start && arena[arenaused - 1] != '\n')
        arena[arenaused++] = '\n';
}

// ---------------------------------------------------------------- sorting and output

// Output through one large buffer, written in big blocks.
struct Writer {
    FILE *stream;
    std::vector<char> buffer = std::vector<char>(size_t(1) << 17);
    size_t used = 0;

    void flush()
    {
        if (used != 0)
            fwrite(buffer.data(), 1, used, stream);
        used = 0;
    }
    void put(const char *p, size_t n)
    {
        if (buffer.size() - used < n) {
            flush();
            if (n >= buffer.size()) {
                fwrite(p, 1, n, stream);
                return;
            }
        }
        memcpy(buffer.data() + used, p, n);
        used += n;
    }
};

// A slice of the sorted output: the bytes of its short lines, and its long
// lines, each written straight from the arena after bytes[0..before).
struct LongLine {
    size_t before;
    const char *line;
    size_t length;
};
struct Slice {
    std::vector<char> bytes;
    std::vector<LongLine> longlines;
};
constexpr size_t LONGLINE = size_t(1) << 16; // not worth a copy

constexpr size_t SLICE = 2048; // small slices keep the buffers' memory small
constexpr size_t SLICEBYTES = size_t(1) << 18;

// Gathers the sorted lines from..to, without those that -u drops. It allocates
// nothing: the buffers are sized before the output is opened, and a line that
// does not fit in the bytes goes out straight from the arena like a long one.
void gatherlines(const Record *records, size_t from, size_t to, Slice &out)
{
    out.bytes.clear();
    out.longlines.clear();
    for (size_t i = from; i < to; i++) {
        if (i + 16 < to)
            __builtin_prefetch(recordline(records[i + 16]));
        if (uniqueflag && i > 0 && !keysdiffer(records[i - 1], records[i]))
            continue;
        const char *line = recordline(records[i]);
        size_t length = linelength(line);
        if (length >= LONGLINE || out.bytes.capacity() - out.bytes.size() < length)
            out.longlines.push_back(LongLine{out.bytes.size(), line, length});
        else
            out.bytes.insert(out.bytes.end(), line, line + length);
    }
}

// Writes the sorted lines; with several threads each gathers a slice of them
// and the slices go out in order.
void writelines(FILE *stream, const Record *records, size_t total, size_t tasks, std::vector<Slice> &slices)
{
    for (size_t at = 0; at < total; at += SLICE * tasks) {
        parallel(tasks, [&](size_t t) {
            size_t from = at + t * SLICE;
            size_t to = from + SLICE < total ? from + SLICE : total;
            gatherlines(records, from < total ? from : total, to, slices[t]);
        });
        for (const Slice &slice : slices) {
            size_t written = 0;
            for (const LongLine &l : slice.longlines) {
                fwrite(slice.bytes.data() + written, 1, l.before - written, stream);
                fwrite(l.line, 1, l.length, stream);
                written = l.before;
            }
            if (slice.bytes.size() > written)
                fwrite(slice.bytes.data() + written, 1, slice.bytes.size() - written, stream);
        }
    }
}

// The bucket of a record: how many splitters are not above it.
inline size_t classify(const Record &r, const std::vector<Record> &splitters)
{
    size_t low = 0, high = splitters.size();
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (recordless(r, splitters[middle]))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Splitters between buckets of about equal size, from lines spread evenly over the arena.
std::vector<Record> choosesplitters(size_t buckets)
{
    std::vector<Record> sample;
    size_t wanted = buckets * 32;
    size_t taken = SIZE_MAX; // the line sampled last
    for (size_t j = 0; j < wanted; j++) {
        size_t at = arenaused / wanted * j;
        // Inside the line found last the newline is the same: a long line is
        // not searched through again for every point that falls in it.
        if (taken != SIZE_MAX && at <= taken)
            continue;
        if (at != 0) {
            const char *newline =
                static_cast<const char *>(memchr(arena + at - 1, '\n', arenaused - at + 1));
            at = size_t(newline - arena) + 1;
        }
        if (at >= arenaused)
            break;
        taken = at;
        sample.push_back(makerecord(arena + at, linelength(arena + at)));
    }
    std::sort(sample.begin(), sample.end(), recordless);
    std::vector<Record> splitters;
    for (size_t i = 1; i < buckets && !sample.empty(); i++)
        splitters.push_back(sample[sample.size() * i / buckets]);
    return splitters;
}

// A stretch of the arena that one thread reads, and how many of its lines go
// to each bucket of the sorted order.
struct Chunk {
    size_t begin, end;
    size_t lines;
    std::vector<size_t> counts;        // lines per bucket, then where the next one goes
    std::vector<unsigned char> bucket; // each line's bucket
};

// The sorted lines, and the buffers that write them out: everything is
// allocated before the output is opened, so that running out of memory leaves
// an output file that is also an input (sort -o f f) as it was.
struct Sorted {
    Record *records = nullptr;
    size_t total = 0;
    size_t tasks = 1;
    std::vector<Slice> slices; // several threads
    Writer single{nullptr};     // one thread
};

// Sample sort: the lines are dealt into buckets of key ranges that follow one
// another, each bucket is sorted on a thread, and the buckets are written in
// order, so no merge is needed at the end.
void sortlines(Sorted &sorted)
{
    if (arenaused == 0)
        return;
    size_t tasks = taskcount(arenaused);
    std::vector<Record> splitters;
    if (tasks > 1)
        splitters = choosesplitters(tasks * 4);
    size_t buckets = splitters.size() + 1;

    std::vector<Chunk> chunks(tasks);
    size_t begin = 0;
    for (size_t i = 0; i < tasks; i++) {
        size_t end = arenaused;
        if (i + 1 < tasks) {
            end = arenaused / tasks * (i + 1);
            if (end < begin)
                end = begin;
            if (end >= arenaused)
                end = arenaused - 1;
            end = size_t(static_cast<const char *>(memchr(arena + end, '\n', arenaused - end)) -
                         arena) + 1;
        }
        chunks[i].begin = begin;
        chunks[i].end = end;
        chunks[i].counts.assign(buckets, 0);
        begin = end;
    }
    parallel(tasks, [&](size_t i) {
        Chunk &c = chunks[i];
        size_t lines = 0;
        for (const char *p = arena + c.begin, *e = arena + c.end; p < e; p++)
            lines += *p == '\n';
        c.lines = lines;
        if (buckets == 1) {
            c.counts[0] = lines;
            return;
        }
        c.bucket.resize(lines);
        const char *p = arena + c.begin;
        for (size_t line = 0; line < lines; line++) {
            size_t length = linelength(p);
            size_t b = classify(makerecord(p, length), splitters);
            c.bucket[line] = static_cast<unsigned char>(b);
            c.counts[b]++;
            p += length;
        }
    });
    // Each chunk's lines of a bucket go after those of the chunks before it.
    std::vector<size_t> bucketstart(buckets + 1, 0);
    size_t total = 0;
    for (size_t b = 0; b < buckets; b++) {
        bucketstart[b] = total;
        for (Chunk &c : chunks) {
            size_t n = c.counts[b];
            c.counts[b] = total;
            total += n;
        }
    }
    bucketstart[buckets] = total;
    Record *records = static_cast<Record *>(needreallocarray(nullptr, total, sizeof(Record)));
    parallel(tasks, [&](size_t i) {
        Chunk &c = chunks[i];
        const char *p = arena + c.begin;
        for (size_t line = 0; line < c.lines; line++) {
            size_t length = linelength(p);
            size_t b = buckets == 1 ? 0 : c.bucket[line];
            records[c.counts[b]++] = makerecord(p, length);
            p += length;
        }
        std::vector<unsigned char>().swap(c.bucket);
    });
    std::atomic<size_t> nextbucket{0};
    parallel(tasks, [&](size_t) {
        for (size_t b; (b = nextbucket++) < buckets;)
            sortrange(records + bucketstart[b], records + bucketstart[b + 1]);
    });
    sorted.records = records;
    sorted.total = total;
    sorted.tasks = tasks;
    if (tasks > 1) {
        sorted.slices.resize(tasks);
        for (Slice &slice : sorted.slices) {
            slice.bytes.reserve(SLICEBYTES);
            slice.longlines.reserve(SLICE);
        }
    }
}

void writesorted(FILE *stream, Sorted &sorted)
{
    const Record *records = sorted.records;
    size_t total = sorted.total;
    if (total == 0)
        return;
    if (sorted.tasks > 1) {
        writelines(stream, records, total, sorted.tasks, sorted.slices);
    } else {
        Writer &out = sorted.single;
        out.stream = stream;
        for (size_t i = 0; i < total; i++) {
            if (i + 16 < total)
                __builtin_prefetch(recordline(records[i + 16]));
            if (uniqueflag && i > 0 && !keysdiffer(records[i - 1], records[i]))
                continue;
            const char *line = recordline(records[i]);
            out.put(line, linelength(line));
        }
        out.flush();
    }
}

// ---------------------------------------------------------------- check mode

struct CheckState {
    char *previous = nullptr, *current = nullptr;
    size_t previouscapacity = 0, currentcapacity = 0;
    size_t previouslength = 0;
    bool haveprevious = false;
};

// 1 at the first line out of order (reported unless -C), else 0.
int checksorted(CheckState &state, FILE *stream, const char *name)
{
    for (bool first = true;; first = false) {
        ssize_t got = getline(&state.current, &state.currentcapacity, stream);
        if (got < 0) {
            if (first && ferror(stream))
                fatalmsgst(2, "getline:");
            return 0;
        }
        size_t asread = size_t(got), length = asread;
        // A last line without a newline gets one, so its last character stays in its keys.
        if (length == 0 || state.current[length - 1] != '\n') {
            if (state.currentcapacity < length + 2) {
                state.currentcapacity = length + 2;
                state.current = static_cast<char *>(needrealloc(state.current, length + 2));
            }
            state.current[length++] = '\n';
            state.current[length] = '\0';
        }
        if (state.haveprevious) {
            int result = keyedcmp(state.current, length, state.previous, state.previouslength, 0,
                                  !uniqueflag);
            if (result < 0 || (uniqueflag && result == 0)) {
                if (!quietflag) {
                    warnmsg("disorder %s: ", name);
                    fwrite(state.current, 1, asread, stderr);
                }
                return 1;
            }
        }
        std::swap(state.previous, state.current);
        std::swap(state.previouscapacity, state.currentcapacity);
        state.previouslength = length;
        state.haveprevious = true;
    }
}

} // namespace

int sortmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    unsigned global = 0;
    const char *outname = nullptr;
    bool keygiven = false;
    allocstatus = 2; // a key record that cannot be allocated
    for (int c; (c = nextoption(scan, "Cbcdfik:mno:rt:u")) != -1;) {
        switch (c) {
        case 'C': checkflag = quietflag = true; break;
        case 'b': global |= KEY_BLANKSTART | KEY_BLANKEND; break;
        case 'c': checkflag = true; break;
        case 'd': global |= KEY_DICTIONARY; break;
        case 'f': global |= KEY_FOLD; break;
        case 'i': global |= KEY_PRINTING; break;
        case 'k':
            keys.push_back(parsekey(scan.value, global));
            keygiven = true;
            break;
        case 'm': break;
        case 'n': global |= KEY_NUMERIC; break;
        case 'o': outname = scan.value; break;
        case 'r': global |= KEY_REVERSE; break;
        case 't': {
            static char *text = nullptr; // a later -t replaces an earlier one
            free(text);
            text = needstrdup(scan.value);
            delimiterlength = decodeescapes(text);
            if (delimiterlength == 0)
                fatalmsg("empty delimiter\n");
            delimiter = text;
            break;
        }
        case 'u': uniqueflag = true; break;
        default: usage();
        }
    }
    allocstatus = 1;
    if (!keygiven && global != 0)
        keys.push_back(SortKey{1, 0, 1, 0, global & ~(KEY_BLANKSTART | KEY_BLANKEND)});
    if (keys.empty() || !checkflag) {
        if (!keys.empty())
            tiebreaker = keys.size();
        keys.push_back(SortKey{1, 0, 1, 0, global & KEY_REVERSE});
    }
    setupascii();

    int status = 0;
    char **operands = argv + scan.index;
    int count = argc - scan.index;
    static char dash[] = "-";
    static char *standardinput[] = {dash};
    if (count == 0) {
        operands = standardinput;
        count = 1;
    }
    CheckState state;
    for (int i = 0; i < count; i++) {
        const char *name = operands[i];
        FILE *stream = stdin;
        if (strcmp(name, "-") == 0) {
            name = "<stdin>";
        } else if ((stream = fopen(name, "r")) == nullptr) {
            fatalmsgst(2, "fopen %s:", name);
        }
        if (checkflag) {
            if (checksorted(state, stream, name) != 0 && status == 0)
                status = 1;
        } else {
            readinput(stream);
        }
        if (stream != stdin && closecheck(stream, name))
            status = 2;
    }
    free(state.previous);
    free(state.current);
    if (!checkflag) {
        Sorted sorted;
        sortlines(sorted);
        FILE *out = stdout;
        if (outname != nullptr && (out = fopen(outname, "w")) == nullptr)
            fatalmsg("fopen %s:", outname);
        writesorted(out, sorted);
        free(sorted.records);
        if (out != stdout && closecheck(out, outname))
            status = 2;
    }
    if (closecheck(stdin, "<stdin>") | closecheck(stdout, "<stdout>") |
        closecheck(stderr, "<stderr>"))
        status = 2;
    return status;
}
