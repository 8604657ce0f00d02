// Code-point classes and case mapping at the tables' boundaries.
#include <gtest/gtest.h>

#include "runes.h"
#include "runetables.h"

namespace {

// Pins the row count of each table used in this file, so a table that gains, loses or merges rows
// fails here even when its remaining rows are still in order.
TEST(Runetables, RowCounts)
{
    // Read with only the two ends of each block that the database gives by a first
    // and a last line as letters, the letter table would have 422 ranges and 66
    // singles; the six ideograph and Hangul blocks count whole, so those ends move
    // from the singles into ranges: 6 more ranges, 12 fewer singles.
    EXPECT_EQ(alphaalternating.size(), 163u);
    EXPECT_EQ(alpharanges.size(), 422u + 6u);
    EXPECT_EQ(alphasingles.size(), 66u - 12u);
    EXPECT_EQ(cntrlranges.size(), 2u);
    EXPECT_EQ(digitranges.size(), 50u);
    EXPECT_EQ(spaceranges.size(), 4u);
    EXPECT_EQ(spacesingles.size(), 6u);
    EXPECT_EQ(loweralternating.size(), 32u);
    EXPECT_EQ(lowerranges.size(), 99u);
    EXPECT_EQ(lowersingles.size(), 141u);
    EXPECT_EQ(upperalternating.size(), 32u);
    EXPECT_EQ(upperranges.size(), 68u);
    EXPECT_EQ(uppersingles.size(), 97u);
}

TEST(Runetables, FirstAndLastRows)
{
    // An alternating row names its two ends, but only code points at an even distance from the low
    // end belong to it. In this row 0xD6 and 0xD8 are letters, while 0xD7 between them is not.
    EXPECT_EQ(alphaalternating.front().low, 0xD6);
    EXPECT_EQ(alphaalternating.front().high, 0xD8);
    EXPECT_EQ(alphasingles.front(), 0xAA);
    EXPECT_EQ(digitranges.front().low, 0x30);
    EXPECT_EQ(digitranges.back().low, 0x1D7CE);
    EXPECT_EQ(digitranges.back().high, 0x1D7FF);
    // The first lower and upper rows describe one run shifted by one: 0x101 to 0x12F for the small
    // letters, 0x100 to 0x12E for the capitals. That is why tablecase finds a partner by adding -1
    // or +1.
    EXPECT_EQ(loweralternating.front().low, 0x101);
    EXPECT_EQ(loweralternating.front().high, 0x12F);
    EXPECT_EQ(loweralternating.back().low, 0xA797);
    EXPECT_EQ(loweralternating.back().high, 0xA7A9);
    EXPECT_EQ(upperalternating.front().low, 0x100);
    EXPECT_EQ(upperalternating.front().high, 0x12E);
    // The mapped field is the counterpart of the row's low end. The rest of the row keeps its
    // distance: with a low end of 'a', 'c' lies 2 above it and gives 0x41 + 2 = 0x43, 'C'.
    EXPECT_EQ(lowerranges.front().mapped, 0x41);
    EXPECT_EQ(upperranges.front().mapped, 0x61);
}

// Each table sorted, without overlap, and every range row ordered.
template <typename Row>
void expectsortedranges(std::span<const Row> table)
{
    // Checking neighbours is enough: when each row is ordered in itself and ends before the next
    // one starts, the order holds over the whole table.
    for (size_t i = 0; i < table.size(); i++) {
        EXPECT_LE(table[i].low, table[i].high) << i;
        // The first row has no predecessor, and i - 1 would wrap around because size_t is
        // unsigned.
        if (i > 0) {
            // Strictly less, so two rows that share an end fail, while rows that merely touch,
            // such as 5 to 8 followed by 9 to 12, pass.
            EXPECT_LT(table[i - 1].high, table[i].low) << i;
        }
    }
}

// The linear lookups further down find a row wherever it stands and would not notice one out of
// place, so the order is checked here.
TEST(Runetables, SortedWithoutOverlap)
{
    // Row can be deduced only from an argument that already is a std::span of const rows; a plain
    // array would not match the template.
    expectsortedranges(alphaalternating);
    expectsortedranges(alpharanges);
    expectsortedranges(cntrlranges);
    expectsortedranges(digitranges);
    expectsortedranges(spaceranges);
    expectsortedranges(loweralternating);
    expectsortedranges(lowerranges);
    expectsortedranges(upperalternating);
    expectsortedranges(upperranges);
    for (size_t i = 1; i < alphasingles.size(); i++)
        EXPECT_LT(alphasingles[i - 1], alphasingles[i]);
    // Only value is the key. The partners may jump either way: 0xFF goes up to 0x178, while 0x17F
    // goes down to 'S'.
    for (size_t i = 1; i < lowersingles.size(); i++)
        EXPECT_LT(lowersingles[i - 1].value, lowersingles[i].value);
    for (size_t i = 1; i < uppersingles.size(); i++)
        EXPECT_LT(uppersingles[i - 1].value, uppersingles[i].value);
}

// The classes read straight from the tables, to hold the quick ASCII answers to them.
template <typename Row>
const Row *intable(std::span<const Row> table, CodePoint r)
{
    // Both ends of a row are inclusive. The plain scan shares no code with the functions under
    // test, so its answer can be held against theirs.
    for (const Row &row : table)
        if (r >= row.low && r <= row.high)
            return &row;
    // Null means that no row covers r, which lets the callers test the result in a condition and
    // go on to the next table.
    return nullptr;
}

// These singles have no partner stored with them, so a yes or no is the whole answer, unlike in
// inmapped.
bool insingles(std::span<const CodePoint> table, CodePoint r)
{
    for (CodePoint value : table)
        if (value == r)
            return true;
    return false;
}

// Hands back the row itself, because tablecase needs the partner stored beside value.
template <typename Single>
const Single *inmapped(std::span<const Single> table, CodePoint r)
{
    for (const Single &row : table)
        if (row.value == r)
            return &row;
    return nullptr;
}

// Answers two questions at once: the result says whether r is in the class, and *mapped gets its
// partner. *mapped starts out as r, so it is set on each way out, also for code points outside the
// class. partner is -1 with the lower-case tables and +1 with the upper-case ones.
bool tablecase(std::span<const RuneRange> alternating, std::span<const RuneMappedRange> ranges,
               std::span<const RuneMappedSingle> singles, CodePoint r, int partner, CodePoint *mapped)
{
    *mapped = r;
    if (const RuneRange *row = intable(alternating, r)) {
        // An odd distance means the other case, and the answer is final. With a low end of 0x101,
        // 0x103 is at distance 2 and maps to 0x102, while 0x102 is at distance 1 and is no small
        // letter.
        if ((r - row->low) % 2 != 0)
            return false;
        *mapped = r + partner;
        return true;
    }
    // The distance from the low end carries over to the partner: in a row from 0xE0 mapped to
    // 0xC0, 0xE9 gives 0xC0 + 9 = 0xC9.
    if (const RuneMappedRange *row = intable(ranges, r)) {
        *mapped = row->mapped + (r - row->low);
        return true;
    }
    // An entry may map to itself: 0xDF is lower case, yet its upper form is 0xDF again. Membership
    // therefore has to come from the result and not from a change in *mapped.
    if (const RuneMappedSingle *row = inmapped(singles, r)) {
        *mapped = row->mapped;
        return true;
    }
    return false;
}

// The loop goes past ASCII to 0xFF, so it also reaches 0xB5 and 0xFF, whose capitals 0x39C and
// 0x178 lie outside the range walked.
TEST(Runes, AsciiAgreesWithTables)
{
    for (CodePoint r = 0; r < 0x100; r++) {
        bool alpha;
        // A hit in the alternating table settles the question either way: 0xD7 falls inside the
        // row 0xD6 to 0xD8 at distance 1 and is no letter.
        if (const RuneRange *row = intable(alphaalternating, r))
            alpha = (r - row->low) % 2 == 0;
        else
            alpha = intable(alpharanges, r) != nullptr || insingles(alphasingles, r);
        EXPECT_EQ(runeisalpha(r), alpha) << r;
        EXPECT_EQ(runeisdigit(r), intable(digitranges, r) != nullptr) << r;
        EXPECT_EQ(runeiscntrl(r), intable(cntrlranges, r) != nullptr) << r;
        EXPECT_EQ(runeisspace(r), intable(spaceranges, r) != nullptr || insingles(spacesingles, r)) << r;
        // Each is filled by the tablecase call in the class check and then compared on the line
        // after it, so these pairs of lines must keep their order.
        CodePoint upper, lower;
        EXPECT_EQ(runeislower(r), tablecase(loweralternating, lowerranges, lowersingles, r, -1, &upper)) << r;
        EXPECT_EQ(runetoupper(r), upper) << r;
        EXPECT_EQ(runeisupper(r), tablecase(upperalternating, upperranges, uppersingles, r, +1, &lower)) << r;
        EXPECT_EQ(runetolower(r), lower) << r;
    }
}

TEST(Runes, Letters)
{
    EXPECT_TRUE(runeisalpha('A'));
    EXPECT_TRUE(runeisalpha('z'));
    // '@' and '[' are the direct neighbours of 'A' and 'Z'.
    EXPECT_FALSE(runeisalpha('@'));
    EXPECT_FALSE(runeisalpha('['));
    EXPECT_TRUE(runeisalpha(0xD6));
    EXPECT_FALSE(runeisalpha(0xD7));
    EXPECT_TRUE(runeisalpha(0xD8));
    EXPECT_TRUE(runeisalpha(0xAA));
    EXPECT_TRUE(runeisalpha(0xB5));
    EXPECT_TRUE(runeisalpha(0x1885));
    EXPECT_TRUE(runeisalpha(0x1886));
    // Being a letter does not depend on having a case: CaseClasses expects 0x13A0 not to be upper
    // case, 0x10D0 not to be lower case and the title-case 0x01C5 to be neither.
    EXPECT_TRUE(runeisalpha(0x13A0));
    EXPECT_TRUE(runeisalpha(0x10D0));
    EXPECT_TRUE(runeisalpha(0x01C5));
    // Every code point of the ideograph and Hangul blocks, not only their ends.
    for (CodePoint r : {0x3400, 0x4DB5, 0x4E00, 0x4E01, 0x7000, 0x9FCC, 0xAC00, 0xAC01, 0xD7A3,
                        0x20000, 0x25000, 0x2A6D6, 0x2A700, 0x2B734, 0x2B740, 0x2B800, 0x2B81D})
        EXPECT_TRUE(runeisalpha(r)) << std::hex << r;
    // Each of these is one past the last code point of a block, such as 0x4DB6 after 0x4DB5.
    for (CodePoint r : {0x4DB6, 0x9FCD, 0xD7A4, 0x2A6D7, 0x2B735, 0x2B81E})
        EXPECT_FALSE(runeisalpha(r)) << std::hex << r;
    EXPECT_FALSE(runeispunct(0x4E00));
    EXPECT_FALSE(runeispunct(0x4E01));
    EXPECT_FALSE(runeispunct(0xAC01));
    // A negative value and the first value past U+10FFFF are answered with a plain no.
    EXPECT_FALSE(runeisalpha(-1));
    EXPECT_FALSE(runeisalpha(0x110000));
}

TEST(Runes, DigitsControlsSpaces)
{
    EXPECT_TRUE(runeisdigit('0'));
    EXPECT_TRUE(runeisdigit('9'));
    EXPECT_FALSE(runeisdigit('/'));
    EXPECT_FALSE(runeisdigit(':'));
    EXPECT_TRUE(runeisdigit(0x0660));
    EXPECT_TRUE(runeisdigit(0x1D7FF));
    // One past the end of the last digit row.
    EXPECT_FALSE(runeisdigit(0x1D800));
    EXPECT_TRUE(runeisalnum('5'));
    EXPECT_TRUE(runeisalnum(0xE9));
    EXPECT_FALSE(runeisalnum('-'));

    EXPECT_TRUE(runeiscntrl(0));
    EXPECT_TRUE(runeiscntrl(0x1F));
    EXPECT_FALSE(runeiscntrl(0x20));
    EXPECT_FALSE(runeiscntrl(0x7E));
    // Delete and the C1 controls up to 0x9F belong together; with 0 to 0x1F they make up the two
    // control ranges.
    EXPECT_TRUE(runeiscntrl(0x7F));
    EXPECT_TRUE(runeiscntrl(0x9F));
    EXPECT_FALSE(runeiscntrl(0xA0));

    // Wider than isspace in the C locale: 0x1C and the no-break spaces 0xA0 and 0x202F count too.
    for (CodePoint r : {0x09, 0x0D, 0x1C, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(runeisspace(r)) << std::hex << r;
    // 0x0E and 0x1B bound the gap between the two groups of control characters that count as
    // spaces. The zero-width 0x200B and 0xFEFF are not spaces.
    for (CodePoint r : {0x08, 0x0E, 0x1B, 0x21, 0x180E, 0x200B, 0xFEFF})
        EXPECT_FALSE(runeisspace(r)) << std::hex << r;
    EXPECT_TRUE(runeisblank(' '));
    EXPECT_TRUE(runeisblank('\t'));
    EXPECT_FALSE(runeisblank('\n'));
    // A no-break space passes runeisspace but is not blank.
    EXPECT_FALSE(runeisblank(0xA0));
}

TEST(Runes, PrintGraphPunctXdigit)
{
    // The line and paragraph separators are spaces, yet not printable.
    EXPECT_FALSE(runeisprint(0x2028));
    EXPECT_FALSE(runeisprint(0x2029));
    EXPECT_FALSE(runeisprint(0xFFF9));
    EXPECT_FALSE(runeisprint(0xFFFB));
    EXPECT_TRUE(runeisprint(0xFFFC));
    EXPECT_TRUE(runeisprint(0xFFF8));
    // Printable does not mean assigned: 0x0378 has no character, and 0xE000 is for private use.
    EXPECT_TRUE(runeisprint(0x0378));
    EXPECT_TRUE(runeisprint(0xE000));
    EXPECT_FALSE(runeisprint('\n'));
    EXPECT_TRUE(runeisprint(' '));
    EXPECT_FALSE(runeisgraph(' '));
    EXPECT_FALSE(runeisgraph(0x3000));
    EXPECT_TRUE(runeisgraph('!'));
    EXPECT_TRUE(runeispunct('!'));
    // 0xD7 is the gap in the letter row from 0xD6 to 0xD8, so it comes out as punctuation.
    EXPECT_TRUE(runeispunct(0xD7));
    EXPECT_FALSE(runeispunct('a'));
    EXPECT_FALSE(runeispunct('1'));
    EXPECT_FALSE(runeispunct(' '));
    EXPECT_TRUE(runeisxdigit('A'));
    EXPECT_TRUE(runeisxdigit('f'));
    EXPECT_TRUE(runeisxdigit('0'));
    EXPECT_FALSE(runeisxdigit('g'));
    EXPECT_FALSE(runeisxdigit('G'));
    // The full-width forms of '0' and 'A' are no hexadecimal digits; the ASCII ones are.
    EXPECT_FALSE(runeisxdigit(0xFF10));
    EXPECT_FALSE(runeisxdigit(0xFF21));
}

TEST(Runes, CaseClasses)
{
    EXPECT_TRUE(runeislower('a'));
    EXPECT_FALSE(runeislower('A'));
    EXPECT_TRUE(runeisupper('A'));
    EXPECT_FALSE(runeisupper('a'));
    EXPECT_TRUE(runeislower(0x101));
    EXPECT_FALSE(runeislower(0x100));
    EXPECT_TRUE(runeisupper(0x100));
    EXPECT_FALSE(runeisupper(0x101));
    EXPECT_TRUE(runeislower(0xDF));
    EXPECT_FALSE(runeisupper(0x13A0));
    EXPECT_FALSE(runeislower(0x10D0));
    EXPECT_FALSE(runeislower(0x01C5));
    EXPECT_FALSE(runeisupper(0x01C5));
    EXPECT_TRUE(runeisupper(0x1E9E));
    EXPECT_FALSE(runeislower('1'));
}

TEST(Runes, CaseMapping)
{
    // Inside this test the two arrays hide the C functions of the same names. A code point without
    // a partner comes back unchanged, like '1', 0xDF and the title-case 0x1C5.
    const struct {
        CodePoint from, upper;
    } toupper[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {0x101, 0x100}, {0x100, 0x100},
        {0x12F, 0x12E}, {0xDF, 0xDF}, {0x17F, 'S'}, {0xB5, 0x39C}, {0xFF, 0x178},
        {0x131, 'I'}, {0xE9, 0xC9}, {0x3C9, 0x3A9}, {0x1C5, 0x1C5}, {0x1C6, 0x1C4},
        {0xA7A9, 0xA7A8}, {0x4E00, 0x4E00}, {0x10428, 0x10400},
    };
    for (const auto &c : toupper)
        EXPECT_EQ(runetoupper(c.from), c.upper) << std::hex << c.from;
    // Mapping does not always lead back: 0x1E9E goes down to 0xDF, but 0xDF stays as it is in the
    // upper-case list, and 0x212A joins the ordinary 'k'.
    const struct {
        CodePoint from, lower;
    } tolower[] = {
        {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {0x100, 0x101}, {0x101, 0x101}, {0x130, 'i'},
        {0x212A, 'k'}, {0x1E9E, 0xDF}, {0x178, 0xFF}, {0x1C5, 0x1C5}, {0x1C4, 0x1C6},
        {0x388, 0x3AD}, {0x38A, 0x3AF}, {0xC9, 0xE9}, {0x13A0, 0x13A0}, {0x10400, 0x10428},
    };
    for (const auto &c : tolower)
        EXPECT_EQ(runetolower(c.from), c.lower) << std::hex << c.from;
}

} // namespace
