// Placeholder ASCII tables until the generated Unicode tables replace this file.
#include "runetables.h"

namespace {
// Keeps the members of each character class in constant arrays and publishes them through
// read-only spans, so a reader gets a pointer and a length without a copy. Ranges include both
// ends. An array cannot have zero length, so some tables hold just one entry at 0x7FFFFFF0, above
// the last code point 0x10FFFF, which no valid character matches.
constexpr RuneRange alphaalt[] = {{0x7FFFFFF0, 0x7FFFFFF0}};
constexpr RuneRange alpharng[] = {{0x41, 0x5A}, {0x61, 0x7A}};
constexpr CodePoint alphasgl[] = {0x7FFFFFF0};
constexpr RuneRange cntrlrng[] = {{0x00, 0x1F}, {0x7F, 0x9F}};
constexpr RuneRange digitrng[] = {{0x30, 0x39}};
// Classes may share code points: 0x09 to 0x0D and 0x1C to 0x1F are in cntrlrng too.
constexpr RuneRange spacerng[] = {{0x09, 0x0D}, {0x1C, 0x20}, {0x2000, 0x200A}, {0x2028, 0x2029}};
constexpr CodePoint spacesgl[] = {0x85, 0xA0, 0x1680, 0x202F, 0x205F, 0x3000};
constexpr RuneRange loweralt[] = {{0x7FFFFFF0, 0x7FFFFFF0}};
// 0x41 partners the first letter and offsets carry over: 0x63 pairs with 0x43.
constexpr RuneMappedRange lowerrng[] = {{0x61, 0x7A, 0x41}};
constexpr RuneMappedSingle lowersgl[] = {{0x7FFFFFF0, 0x7FFFFFF0}};
constexpr RuneRange upperalt[] = {{0x7FFFFFF0, 0x7FFFFFF0}};
constexpr RuneMappedRange upperrng[] = {{0x41, 0x5A, 0x61}};
constexpr RuneMappedSingle uppersgl[] = {{0x7FFFFFF0, 0x7FFFFFF0}};
} // namespace

// The header's extern declarations give these const spans external linkage; without them each
// would be local to this file.
const std::span<const RuneRange> alphaalternating(alphaalt);
const std::span<const RuneRange> alpharanges(alpharng);
const std::span<const CodePoint> alphasingles(alphasgl);
const std::span<const RuneRange> cntrlranges(cntrlrng);
const std::span<const RuneRange> digitranges(digitrng);
const std::span<const RuneRange> spaceranges(spacerng);
const std::span<const CodePoint> spacesingles(spacesgl);
const std::span<const RuneRange> loweralternating(loweralt);
const std::span<const RuneMappedRange> lowerranges(lowerrng);
const std::span<const RuneMappedSingle> lowersingles(lowersgl);
const std::span<const RuneRange> upperalternating(upperalt);
const std::span<const RuneMappedRange> upperranges(upperrng);
const std::span<const RuneMappedSingle> uppersingles(uppersgl);
