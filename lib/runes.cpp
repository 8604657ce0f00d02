// Code-point classes and case mapping: binary search over the Unicode tables.
#include "runes.h"

#include <cstdlib>

#include "runetables.h"

namespace {

// Reads only the start of a row, so each kind of single row must begin with its code point.
int singlecompare(const void *key, const void *row)
{
    CodePoint r = *static_cast<const CodePoint *>(key);
    CodePoint value = *static_cast<const CodePoint *>(row);
    return r < value ? -1 : r > value ? 1 : 0;
}

// Every range row begins with low and high, so one comparison serves all kinds.
int rangecompare(const void *key, const void *row)
{
    CodePoint r = *static_cast<const CodePoint *>(key);
    const CodePoint *bounds = static_cast<const CodePoint *>(row);
    if (r < bounds[0])
        return -1;
    return r > bounds[1] ? 1 : 0;
}

// bsearch needs rows in ascending order that do not overlap; the result is null when no row covers
// r.
template <typename Row>
const Row *findrange(std::span<const Row> table, CodePoint r)
{
    return static_cast<const Row *>(
        bsearch(&r, table.data(), table.size(), sizeof(Row), rangecompare));
}

template <typename Row>
const Row *findsingle(std::span<const Row> table, CodePoint r)
{
    return static_cast<const Row *>(
        bsearch(&r, table.data(), table.size(), sizeof(Row), singlecompare));
}

// ASCII is answered without a search: the tables agree with these for every
// code point below 0x80, and text is mostly ASCII.
bool ascii(CodePoint r)
{
    return r >= 0 && r < 0x80;
}

bool asciiupper(CodePoint r)
{
    return r >= 'A' && r <= 'Z';
}

bool asciilower(CodePoint r)
{
    return r >= 'a' && r <= 'z';
}

} // namespace

int runeisalpha(CodePoint r)
{
    if (ascii(r))
        return asciiupper(r) || asciilower(r);
    // In an alternating row only every second code point counts, starting with low: were low
    // 0x101, 0x103 would belong and 0x102 would not. A hit here settles the answer, and the other
    // tables are not consulted.
    if (const RuneRange *row = findrange(alphaalternating, r))
        return (r - row->low) % 2 == 0;
    return findrange(alpharanges, r) != nullptr || findsingle(alphasingles, r) != nullptr;
}

int runeisdigit(CodePoint r)
{
    if (ascii(r))
        return r >= '0' && r <= '9';
    return findrange(digitranges, r) != nullptr;
}

int runeisalnum(CodePoint r)
{
    return runeisalpha(r) || runeisdigit(r);
}

int runeisblank(CodePoint r)
{
    return r == ' ' || r == '\t';
}

int runeiscntrl(CodePoint r)
{
    if (ascii(r))
        return r < 0x20 || r == 0x7F;
    return findrange(cntrlranges, r) != nullptr;
}

int runeisprint(CodePoint r)
{
    // Apart from these five code points, whatever is not a control character is printable, the
    // space included.
    if (r == 0x2028 || r == 0x2029 || (r >= 0xFFF9 && r <= 0xFFFB))
        return 0;
    return !runeiscntrl(r);
}

int runeisspace(CodePoint r)
{
    // 0x1C to 0x1F count here and in runeiscntrl as well, so the two classes overlap.
    if (ascii(r))
        return (r >= 0x09 && r <= 0x0D) || (r >= 0x1C && r <= 0x20);
    return findrange(spaceranges, r) != nullptr || findsingle(spacesingles, r) != nullptr;
}

int runeisgraph(CodePoint r)
{
    return runeisprint(r) && !runeisspace(r);
}

// Defined by exclusion, so a change to the space, letter or digit tables also moves code points
// into or out of this class. Symbols such as '$' and '+' belong to it.
int runeispunct(CodePoint r)
{
    return runeisgraph(r) && !runeisalpha(r) && !runeisdigit(r);
}

int runeisxdigit(CodePoint r)
{
    return (r >= '0' && r <= '9') || (r >= 'A' && r <= 'F') || (r >= 'a' && r <= 'f');
}

int runeislower(CodePoint r)
{
    if (ascii(r))
        return asciilower(r);
    // runetoupper reads the same three tables, so a row changed for one affects the other.
    if (const RuneRange *row = findrange(loweralternating, r))
        return (r - row->low) % 2 == 0;
    return findrange(lowerranges, r) != nullptr || findsingle(lowersingles, r) != nullptr;
}

int runeisupper(CodePoint r)
{
    if (ascii(r))
        return asciiupper(r);
    if (const RuneRange *row = findrange(upperalternating, r))
        return (r - row->low) % 2 == 0;
    return findrange(upperranges, r) != nullptr || findsingle(uppersingles, r) != nullptr;
}

CodePoint runetoupper(CodePoint r)
{
    if (ascii(r))
        return asciilower(r) ? r - 'a' + 'A' : r;
    // The row starts on a small letter whose capital is one below: were low 0x101, 0x101 would
    // become 0x100, while 0x102, at an odd offset, comes back unchanged.
    if (const RuneRange *row = findrange(loweralternating, r))
        return (r - row->low) % 2 == 0 ? r - 1 : r;
    // mapped is the counterpart of low, and the offset carries over: with low 0x3B1 and mapped
    // 0x391, 0x3B3 becomes 0x393.
    if (const RuneMappedRange *row = findrange(lowerranges, r))
        return row->mapped + (r - row->low);
    if (const RuneMappedSingle *row = findsingle(lowersingles, r))
        return row->mapped;
    return r;
}

CodePoint runetolower(CodePoint r)
{
    if (ascii(r))
        return asciiupper(r) ? r - 'A' + 'a' : r;
    // The reverse of runetoupper: these rows start on a capital, and its small letter is one
    // above.
    if (const RuneRange *row = findrange(upperalternating, r))
        return (r - row->low) % 2 == 0 ? r + 1 : r;
    if (const RuneMappedRange *row = findrange(upperranges, r))
        return row->mapped + (r - row->low);
    if (const RuneMappedSingle *row = findsingle(uppersingles, r))
        return row->mapped;
    return r;
}
