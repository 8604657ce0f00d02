// tr: copy standard input to standard output, translating, deleting or squeezing
// the code points named by one or two sets.
//   usage: tr [-cCds] set1 [set2]
//   -c, -C  complement set 1; -d delete set 1's members; -s squeeze runs
#include "tr.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blocks.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "runes.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-cCds] set1 [set2]\n", progname);
}

struct SetRange {
    CodePoint first;
    CodePoint last;
    uint64_t count;
};

struct ClassRow {
    const char *name;
    int (*predicate)(CodePoint);
};

constexpr ClassRow classtable[] = {
    {"alnum", runeisalnum}, {"alpha", runeisalpha}, {"blank", runeisblank},
    {"cntrl", runeiscntrl}, {"digit", runeisdigit}, {"graph", runeisgraph},
    {"lower", runeislower}, {"print", runeisprint}, {"punct", runeispunct},
    {"space", runeisspace}, {"upper", runeisupper}, {"xdigit", runeisxdigit},
};

struct Set {
    std::vector<SetRange> ranges;
    const ClassRow *cls = nullptr;
};

uint64_t saturatingadd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t rangewidth(const SetRange &r)
{
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(r.last) - r.first + 1);
    if (r.count != 0 && span > UINT64_MAX / r.count)
        return UINT64_MAX;
    return span * r.count;
}

uint64_t setwidth(const Set &set)
{
    uint64_t width = 0;
    for (const SetRange &r : set.ranges)
        width = saturatingadd(width, rangewidth(r));
    return width;
}

// The repeat count of [x*n]: octal with a leading 0, else decimal; it saturates.
uint64_t repeatcount(const std::vector<CodePoint> &cps, size_t from, size_t to)
{
    int base = from < to && cps[from] == '0' ? 8 : 10;
    uint64_t value = 0;
    for (size_t i = from; i < to; i++) {
        uint64_t digit = static_cast<uint64_t>(cps[i] - '0');
        if (value > (UINT64_MAX - digit) / static_cast<uint64_t>(base))
            return UINT64_MAX;
        value = value * static_cast<uint64_t>(base) + digit;
    }
    return value;
}

bool isdigitin(CodePoint cp, bool octal)
{
    return cp >= '0' && cp <= (octal ? '7' : '9');
}

// The bracket form that fits between cps[open] ("[") and cps[close] ("]"):
// 1 for an element, 2 for a class, 0 when none fits; -1 for an unknown class.
int bracketform(const std::vector<CodePoint> &cps, size_t open, size_t close, Set &set,
                SetRange &element)
{
    size_t from = open + 1;
    size_t inner = close - from;
    if (inner == 3 && cps[from] == '=' && cps[close - 1] == '=') {
        element = {cps[from + 1], cps[from + 1], 1};
        return 1;
    }
    if (inner >= 2 && cps[from] == ':' && cps[close - 1] == ':') {
        std::string name;
        for (size_t i = from + 1; i < close - 1; i++) {
            char bytes[4];
            size_t n = runetoutf8(bytes, cps[i]);
            name.append(bytes, n);
        }
        for (const ClassRow &row : classtable) {
            if (strncmp(row.name, name.c_str(), name.size()) == 0 && name.size() <= strlen(row.name)) {
                set.cls = &row;
                return 2;
            }
        }
        return -1;
    }
    if (inner >= 2 && cps[from + 1] == '*') {
        bool octal = inner > 2 && cps[from + 2] == '0';
        for (size_t i = from + 2; i < close; i++)
            if (!isdigitin(cps[i], octal))
                return 0;
        element = {cps[from], cps[from], repeatcount(cps, from + 2, close)};
        return 1;
    }
    return 0;
}

// Parses one operand (escapes already decoded); null, or the message of a failure.
const char *parseset(const char *bytes, size_t length, Set &set)
{
    std::vector<CodePoint> cps(length + 1);
    cps.resize(utf8decodemem(bytes, length, cps.data()));
    size_t n = cps.size();
    for (size_t i = 0; i < n;) {
        if (cps[i] == '[') {
            int form = 0;
            SetRange element{};
            size_t close = i + 1;
            for (; close < n; close++) {
                if (cps[close] != ']')
                    continue;
                form = bracketform(cps, i, close, set, element);
                if (form != 0)
                    break;
            }
            if (form == -1)
                return "Invalid character class.\n";
            if (form == 2) {
                // A class stands alone: what else the operand holds is dropped.
                set.ranges.clear();
                return nullptr;
            }
            if (form == 1) {
                set.ranges.push_back(element);
                i = close + 1;
                continue;
            }
        }
        if (i + 2 < n && cps[i + 1] == '-' && cps[i + 2] >= cps[i]) {
            set.ranges.push_back({cps[i], cps[i + 2], 1});
            i += 3;
            continue;
        }
        set.ranges.push_back({cps[i], cps[i], 1});
        i++;
    }
    return nullptr;
}

// What tr does with each code point, made once from the sets and the flags.
struct Translator {
    Set one, two;
    bool twosets = false;
    bool complement = false;
    bool remove = false;
    bool squeeze = false;
    // ASCII input: the code point it becomes, or -1 when it is dropped.
    int32_t ascii[128];
    // Whether a code point below 128 that is written repeatedly is squeezed.
    bool asciisqueezable[128];
    // The same for the fast path: the byte, and 1 when it is kept; simple when
    // every ASCII code point becomes an ASCII byte or nothing.
    unsigned char byte[128];
    unsigned char keep[128];
    bool simple = true;
    // When every ASCII code point is kept and nothing is squeezed, the table as a
    // few intervals, each moved by a constant: sixteen bytes at a time.
    struct Shift {
        unsigned char low, span, delta;
    } shifts[4];
    int shiftcount = -1;
    bool haslast = false;
    CodePoint last = 0;
    // A small cache of the general path for other code points.
    struct Cached {
        CodePoint in;
        int32_t out;
    } cache[256];
};

// The position of cp in the set's ranges, or -1 when no range holds it.
int64_t rangeposition(const Set &set, CodePoint cp)
{
    uint64_t before = 0;
    for (const SetRange &r : set.ranges) {
        if (cp >= r.first && cp <= r.last) {
            uint64_t pos = saturatingadd(before, static_cast<uint64_t>(cp - r.first));
            return pos > INT64_MAX ? INT64_MAX : static_cast<int64_t>(pos);
        }
        before = saturatingadd(before, rangewidth(r));
    }
    return -1;
}

bool member(const Set &set, CodePoint cp)
{
    return rangeposition(set, cp) >= 0 || (set.cls != nullptr && set.cls->predicate(cp) != 0);
}

CodePoint lastofset(const Set &set)
{
    return set.ranges.empty() ? 0 : set.ranges.back().last;
}

CodePoint casemap(const Set &set, CodePoint cp)
{
    return strcmp(set.cls->name, "lower") == 0 ? runetolower(cp) : runetoupper(cp);
}

CodePoint atposition(const Set &set, uint64_t position)
{
    uint64_t before = 0;
    for (const SetRange &r : set.ranges) {
        uint64_t width = rangewidth(r);
        if (position - before < width) {
            uint64_t within = (position - before) / (r.count == 0 ? 1 : r.count);
            return static_cast<CodePoint>(r.first + static_cast<int64_t>(within));
        }
        before = saturatingadd(before, width);
    }
    return lastofset(set);
}

// The code point cp becomes after deleting and translating, or -1 when dropped.
int32_t transform(const Translator &t, CodePoint cp)
{
    if (!t.twosets && t.squeeze && !t.remove)
        return cp;
    int64_t position = rangeposition(t.one, cp);
    bool inclass = position < 0 && t.one.cls != nullptr && t.one.cls->predicate(cp) != 0;
    bool ismember = position >= 0 || inclass;
    if (t.remove)
        return ismember != t.complement ? -1 : cp;
    if (t.complement) {
        if (ismember)
            return cp;
        return t.two.cls != nullptr ? casemap(t.two, cp) : lastofset(t.two);
    }
    if (!ismember)
        return cp;
    if (t.two.cls != nullptr)
        return casemap(t.two, cp);
    if (inclass)
        return lastofset(t.two);
    return atposition(t.two, static_cast<uint64_t>(position));
}

bool squeezable(const Translator &t, CodePoint cp)
{
    if (!t.squeeze)
        return false;
    if (t.twosets)
        return member(t.two, cp);
    return member(t.one, cp) != t.complement;
}

void prepare(Translator &t)
{
    // An empty or zero repeat in set 2 fills it up to the width of set 1.
    uint64_t width1 = setwidth(t.one);
    for (SetRange &r : t.two.ranges) {
        if (r.count != 0)
            continue;
        r.count = 1;
        uint64_t others = setwidth(t.two) - 1;
        r.count = width1 > others ? width1 - others : 0;
    }
    for (int c = 0; c < 128; c++) {
        t.ascii[c] = transform(t, c);
        t.asciisqueezable[c] = squeezable(t, c);
        t.keep[c] = t.ascii[c] >= 0;
        t.byte[c] = static_cast<unsigned char>(t.ascii[c] >= 0 ? t.ascii[c] : 0);
        if (t.ascii[c] >= 128)
            t.simple = false;
    }
    for (auto &entry : t.cache)
        entry = {-1, 0};
    bool allkept = true;
    for (int c = 0; c < 128; c++)
        allkept = allkept && t.keep[c];
    if (t.simple && allkept && !t.squeeze) {
        t.shiftcount = 0;
        for (int c = 0; c < 128 && t.shiftcount >= 0;) {
            int delta = t.byte[c] - c;
            int end = c + 1;
            while (end < 128 && t.byte[end] - end == delta)
                end++;
            if (delta != 0) {
                if (t.shiftcount == 4) {
                    t.shiftcount = -1;
                    break;
                }
                t.shifts[t.shiftcount++] = {static_cast<unsigned char>(c),
                                            static_cast<unsigned char>(end - 1 - c),
                                            static_cast<unsigned char>(delta)};
            }
            c = end;
        }
    }
}

int32_t transformcached(Translator &t, CodePoint cp)
{
    auto &entry = t.cache[static_cast<uint32_t>(cp) & 255];
    if (entry.in != cp)
        entry = {cp, transform(t, cp)};
    return entry.out;
}

using Output = BlockWriter;

void flushoutput(Output &out)
{
    blockflush(out);
}

// A run of ASCII input whose every code point becomes one ASCII byte or nothing:
// a table lookup per byte, without branches when nothing is squeezed.
size_t simplerun(Translator &t, const unsigned char *in, size_t run, char *out)
{
    size_t k = 0;
    if (!t.squeeze) {
        for (size_t j = 0; j < run; j++) {
            out[k] = static_cast<char>(t.byte[in[j]]);
            k += t.keep[in[j]];
        }
        return k;
    }
    for (size_t j = 0; j < run; j++) {
        unsigned char c = in[j];
        if (!t.keep[c])
            continue;
        unsigned char v = t.byte[c];
        if (t.haslast && v == t.last && t.asciisqueezable[v])
            continue;
        t.haslast = true;
        t.last = v;
        out[k++] = static_cast<char>(v);
    }
    return k;
}

// Maps whole 16-byte pieces of ASCII by the intervals; stops at the first piece
// with a byte of 0x80 or more. The count of bytes mapped.
size_t shiftrun(const Translator &t, const char *in, size_t length, char *out)
{
    typedef unsigned char vector16 __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        vector16 x;
        memcpy(&x, in + i, 16);
        uint64_t halves[2];
        memcpy(halves, &x, 16);
        if (((halves[0] | halves[1]) & 0x8080808080808080ULL) != 0)
            break;
        vector16 y = x;
        for (int s = 0; s < t.shiftcount; s++) {
            vector16 inside = reinterpret_cast<vector16>(static_cast<vector16>(x - t.shifts[s].low) <= t.shifts[s].span);
            y += inside & t.shifts[s].delta;
        }
        memcpy(out + i, &y, 16);
    }
    return i;
}

// Writes one code point that deleting and translating left (or -1: nothing).
void emit(Translator &t, int32_t v, Output &out)
{
    if (v < 0)
        return;
    if (t.squeeze && t.haslast && v == t.last &&
        (v < 128 ? t.asciisqueezable[v] : squeezable(t, v)))
        return;
    t.haslast = true;
    t.last = v;
    if (v < 128)
        out.buffer[out.length++] = static_cast<char>(v);
    else
        out.length += runetoutf8(out.buffer + out.length, v);
}

// Translates the bytes; a sequence cut off at the end is left: the count used.
size_t translatebytes(Translator &t, const char *bytes, size_t length, bool atend, Output &out)
{
    size_t i = 0;
    while (i < length) {
        if (out.length + 64 > sizeof out.buffer)
            flushoutput(out);
        // Four bytes of room for every character of the run.
        size_t room = (sizeof out.buffer - out.length) / 4;
        if (t.shiftcount >= 0) {
            size_t mapped = shiftrun(t, bytes + i, length - i < room ? length - i : room,
                                     out.buffer + out.length);
            out.length += mapped;
            i += mapped;
            room -= mapped;
        }
        size_t run = asciirun(bytes + i, length - i < room ? length - i : room);
        const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes + i);
        if (t.simple) {
            out.length += simplerun(t, in, run, out.buffer + out.length);
        } else {
            for (size_t j = 0; j < run; j++)
                emit(t, t.ascii[in[j]], out);
        }
        i += run;
        if (i >= length || static_cast<unsigned char>(bytes[i]) < 0x80)
            continue;
        CodePoint cp;
        size_t used = blockdecode(&cp, bytes + i, length - i, atend);
        if (used == 0)
            return i;
        i += used;
        emit(t, transformcached(t, cp), out);
    }
    return i;
}

// Builds the translator from the operands: null, or the message of a failure.
const char *buildtranslator(Translator &t, char *set1, char *set2)
{
    const char *error = parseset(set1, decodeescapes(set1), t.one);
    if (error == nullptr && set2 != nullptr)
        error = parseset(set2, decodeescapes(set2), t.two);
    if (error != nullptr)
        return error;
    t.twosets = set2 != nullptr;
    if (t.twosets && (!t.remove || t.squeeze)) {
        if (t.two.ranges.empty() && t.two.cls == nullptr)
            return "cannot map to an empty set.\n";
        if (t.two.cls != nullptr && strcmp(t.two.cls->name, "lower") != 0 &&
            strcmp(t.two.cls->name, "upper") != 0)
            return "can only map to 'lower' and 'upper' class.\n";
    }
    prepare(t);
    return nullptr;
}

} // namespace

int trsandbox(const char *set1, const char *set2, bool complement, bool remove, bool squeeze,
              const char *input, size_t length, std::string *output)
{
    static Translator t;
    t = Translator{};
    t.complement = complement;
    t.remove = remove;
    t.squeeze = squeeze;
    std::string one(set1), two(set2 != nullptr ? set2 : "");
    if (buildtranslator(t, one.data(), set2 != nullptr ? two.data() : nullptr) != nullptr)
        return 1;
    static Output out;
    out.stream = nullptr;
    out.length = 0;
    output->clear();
    // Short inputs only: the sandbox's output has no stream to flush into.
    if (length > 256)
        length = 256;
    size_t at = 0;
    while (at < length) {
        size_t used = translatebytes(t, input + at, length - at, true, out);
        output->append(out.buffer, out.length);
        out.length = 0;
        at += used;
    }
    return 0;
}

int trmain(int argc, char **argv)
{
    progname = argv[0];
    static Translator t;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "cCds")) != -1) {
        switch (letter) {
        case 'c':
        case 'C':
            t.complement = true;
            break;
        case 'd':
            t.remove = true;
            break;
        case 's':
            t.squeeze = true;
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc < 1 || argc > 2)
        usage();
    if (argc == 1 && t.remove == t.squeeze)
        usage();
    const char *error = buildtranslator(t, argv[0], argc == 2 ? argv[1] : nullptr);
    if (error != nullptr)
        fatalmsg("%s", error);

    // Output goes in pieces larger than the stream's buffer, so straight through it.
    static Output out;
    out.stream = stdout;
    static BlockReader reader;
    blockopen(reader, stdin);
    blockchunks(reader, "<stdin>", &out, [&](const char *bytes, size_t length, bool atend) {
        return translatebytes(t, bytes, length, atend, out);
    });
    flushoutput(out);
    int instatus = closecheck(stdin, "<stdin>");
    int outstatus = closecheck(stdout, "<stdout>");
    return instatus | outstatus;
}
