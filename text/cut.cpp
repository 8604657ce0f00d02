// cut: write selected bytes, characters or fields of every input line.
//   usage: cut -b list [-n] [file ...]
//          cut -c list [file ...]
//          cut -f list [-d delim] [-s] [file ...]
//   -b, -c, -f  the list of bytes, characters or fields; -n keeps characters whole
//   -d          the field delimiter (default tab; escapes decoded); -s drops lines without it
#include "cut.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    fatalmsg("usage: %s -b list [-n] [file ...]\n       %s -c list [file ...]\n"
             "       %s -f list [-d delim] [-s] [file ...]\n",
             progname, progname, progname);
}

// Positions from 1; an end of 0 is open to the end of the line.
struct CutRange {
    uint64_t start;
    uint64_t end;
};

// Sorted by start; the ranges never overlap and never touch.
std::vector<CutRange> ranges;
char unit = 0;
bool keepwhole = false;
bool dropundelimited = false;
const char *delimiter = "\t";
size_t delimiterlength = 1;

FILE *out = stdout;

constexpr const char *badlist = "bad list value\n";

// Decimal digits: 1 with the value, 0 when there are none, -1 when they do not
// fit in 64 bits.
int readnumber(const char *&p, uint64_t &value)
{
    if (*p < '0' || *p > '9')
        return 0;
    value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        unsigned digit = static_cast<unsigned>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    return 1;
}

void insertrange(CutRange range)
{
    bool open = range.end == 0;
    for (size_t i = 0; i < ranges.size(); i++) {
        CutRange &node = ranges[i];
        if (!open && range.end + 1 < node.start) {
            ranges.insert(ranges.begin() + static_cast<ptrdiff_t>(i), range);
            return;
        }
        if (node.end != 0 && node.end + 1 < range.start)
            continue;
        // Merge: the node keeps the largest end of itself, the new range and
        // whatever it absorbs, open when any of them is.
        if (range.start < node.start)
            node.start = range.start;
        bool endopen = open || node.end == 0;
        uint64_t end = node.end > range.end ? node.end : range.end;
        size_t absorbed = i + 1;
        while (absorbed < ranges.size() && (open || ranges[absorbed].start <= range.end + 1)) {
            if (ranges[absorbed].end == 0)
                endopen = true;
            else if (ranges[absorbed].end > end)
                end = ranges[absorbed].end;
            absorbed++;
        }
        ranges.erase(ranges.begin() + static_cast<ptrdiff_t>(i) + 1,
                     ranges.begin() + static_cast<ptrdiff_t>(absorbed));
        node.end = endopen ? 0 : end;
        return;
    }
    ranges.push_back(range);
}

// Adds the list's ranges: null, or the message of a failure.
const char *parselist(char *list)
{
    if (*list == '\0')
        return "empty list\n";
    for (char *p = list; *p != '\0'; p++)
        if (*p == ' ' || *p == '\t')
            *p = ',';
    const char *p = list;
    for (;;) {
        CutRange range{1, 0};
        bool dash = *p == '-';
        if (!dash) {
            if (readnumber(p, range.start) != 1 || range.start == 0)
                return badlist;
            dash = *p == '-';
        }
        if (dash) {
            p++;
            uint64_t end;
            int got = readnumber(p, end);
            if (got < 0)
                return badlist;
            if (got > 0) {
                if (end == 0 || end < range.start)
                    return badlist;
                // The last position there is: the same as open, so nothing wraps.
                range.end = end == UINT64_MAX ? 0 : end;
            }
        } else {
            range.end = range.start == UINT64_MAX ? 0 : range.start;
        }
        if (*p != ',' && *p != '\0')
            return badlist;
        insertrange(range);
        if (*p == '\0')
            return nullptr;
        p++;
    }
}

void put(const char *bytes, size_t length)
{
    if (length > 0 && fwrite_unlocked(bytes, 1, length, out) != length)
        fatalmsg("fwrite <stdout>:");
}

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Offset of the unit q positions on from the cursor's unit (n units), for bytes.
size_t movebytes(const char *line, size_t length, size_t cursor, uint64_t n)
{
    size_t target = n >= length - cursor ? length : cursor + static_cast<size_t>(n);
    if (keepwhole)
        while (target < length && target > cursor && continuation(static_cast<unsigned char>(line[target])))
            target--;
    return target;
}

size_t movechars(const char *line, size_t length, size_t cursor, uint64_t n)
{
    size_t i = cursor;
    // A run of ASCII is one character per byte: skip it whole.
    size_t run = asciirun(line + i, n < length - i ? static_cast<size_t>(n) : length - i);
    i += run;
    n -= run;
    if (run > 0)
        while (i < length && continuation(static_cast<unsigned char>(line[i])))
            i++;
    for (; n > 0 && i < length; n--) {
        i++;
        while (i < length && continuation(static_cast<unsigned char>(line[i])))
            i++;
    }
    return i;
}

// The next delimiter at or after from that starts a character, or null.
const char *finddelimiter(const char *line, size_t length, size_t from)
{
    const char *p = memfind(line + from, length - from, delimiter, delimiterlength);
    if (p == nullptr || !continuation(static_cast<unsigned char>(delimiter[0])))
        return p;
    // A delimiter that starts with a continuation byte counts only where a
    // character starts: step character by character.
    size_t i = from;
    while (i < length) {
        if (length - i >= delimiterlength && memcmp(line + i, delimiter, delimiterlength) == 0)
            return line + i;
        CodePoint cp;
        size_t used = charntorune(&cp, line + i, length - i);
        i += used == 0 ? length - i : used;
    }
    return nullptr;
}

size_t movefields(const char *line, size_t length, size_t cursor, uint64_t n, uint64_t separators)
{
    if (n == 0)
        return cursor;
    size_t scan = cursor;
    if (separators >= delimiterlength + 1)
        scan += delimiterlength;
    if (scan > length)
        scan = length;
    for (;;) {
        const char *hit = finddelimiter(line, length, scan);
        if (hit == nullptr)
            return length;
        size_t at = static_cast<size_t>(hit - line);
        if (--n == 0)
            return separators != 0 ? at : at + delimiterlength;
        scan = at + delimiterlength;
    }
}

size_t move(const char *line, size_t length, size_t cursor, uint64_t n, uint64_t separators)
{
    if (unit == 'b')
        return movebytes(line, length, cursor, n);
    if (unit == 'c')
        return movechars(line, length, cursor, n);
    return movefields(line, length, cursor, n, separators);
}

void cutline(const char *line, size_t length)
{
    if (unit == 'f' && memfind(line, length, delimiter, delimiterlength) == nullptr) {
        if (dropundelimited)
            return;
        put(line, length);
        put("\n", 1);
        return;
    }
    uint64_t width = unit == 'f' ? delimiterlength : 1;
    size_t cursor = 0;
    uint64_t number = 1;
    uint64_t separators = 0;
    for (const CutRange &range : ranges) {
        size_t moved = move(line, length, cursor, range.start - number, separators);
        // Bytes advance the unit number by the distance moved; the others land on it.
        number = unit == 'b' ? number + (moved - cursor) : range.start;
        cursor = moved;
        separators += width;
        if (cursor >= length)
            break;
        if (range.end == 0) {
            put(line + cursor, length - cursor);
            break;
        }
        moved = move(line, length, cursor, range.end + 1 - number, separators);
        put(line + cursor, moved - cursor);
        number = unit == 'b' ? number + (moved - cursor) : range.end + 1;
        cursor = moved;
        separators += width;
    }
    put("\n", 1);
}

void cutstream(BlockReader &reader, const char *name)
{
    const char *line;
    size_t length;
    while (blockline(reader, &line, &length)) {
        if (length > 0 && line[length - 1] == '\n')
            length--;
        cutline(line, length);
    }
    if (ferror(reader.stream))
        fatalmsg("getline %s:", name);
}

} // namespace

int cutsandbox(const char *list, char cutunit, bool whole, const char *delim, size_t delimlength,
               const char *input, size_t length, std::string *output)
{
    ranges.clear();
    unit = cutunit;
    keepwhole = whole;
    delimiter = delim;
    delimiterlength = delimlength;
    std::string copy(list);
    if (parselist(copy.data()) != nullptr)
        return 1;
    // The list stays sorted, apart and never touching.
    for (size_t i = 0; i < ranges.size(); i++) {
        if (ranges[i].start == 0 || (ranges[i].end != 0 && ranges[i].end < ranges[i].start))
            abort();
        if (i + 1 < ranges.size() && (ranges[i].end == 0 || ranges[i].end + 1 >= ranges[i + 1].start))
            abort();
    }
    char *text = nullptr;
    size_t textlength = 0;
    out = open_memstream(&text, &textlength);
    if (out == nullptr)
        return 1;
    const char *end = input + length;
    for (const char *p = input; p < end;) {
        const char *newline = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *lineend = newline != nullptr ? newline : end;
        cutline(p, static_cast<size_t>(lineend - p));
        p = lineend + 1;
    }
    fclose(out);
    out = stdout;
    output->assign(text, textlength);
    free(text);
    return 0;
}

int cutmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "b:c:d:f:ns")) != -1) {
        switch (letter) {
        case 'b':
        case 'c':
        case 'f':
            unit = static_cast<char>(letter);
            if (const char *error = parselist(const_cast<char *>(scan.value)))
                fatalmsg("%s", error);
            break;
        case 'd': {
            if (*scan.value == '\0')
                fatalmsg("empty delimiter\n");
            char *copy = needstrdup(scan.value);
            delimiterlength = decodeescapes(copy);
            delimiter = copy;
            break;
        }
        case 'n':
            keepwhole = true;
            break;
        case 's':
            dropundelimited = true;
            break;
        default:
            usage();
        }
    }
    if (unit == 0)
        usage();
    argc -= scan.index;
    argv += scan.index;
    blockoutput(stdout);

    int status = blockinputs(argc, argv, cutstream);
    return closestdio(status);
}
