// The compiled-in Unicode 7.0 tables behind the code-point classes (generated
// into runetables.cpp by gen/runetables.js; every table sorted, no overlap).
#pragma once

#include <span>

#include "utf8.h"

// Declares the table entry types and the spans that share them, so code using the tables needs
// neither their sizes nor their arrays. Plain classes need only bounds, while case tables also
// carry the partner.
struct RuneRange {
    CodePoint low, high;
};

// The range shares one offset, mapped - low, so a member r pairs with r - low + mapped.
struct RuneMappedRange {
    CodePoint low, high, mapped;
};

struct RuneMappedSingle {
    CodePoint value, mapped;
};

extern const std::span<const RuneRange> alphaalternating;
extern const std::span<const RuneRange> alpharanges;
extern const std::span<const CodePoint> alphasingles;
extern const std::span<const RuneRange> cntrlranges;
extern const std::span<const RuneRange> digitranges;
extern const std::span<const RuneRange> spaceranges;
extern const std::span<const CodePoint> spacesingles;
extern const std::span<const RuneRange> loweralternating;
extern const std::span<const RuneMappedRange> lowerranges;
extern const std::span<const RuneMappedSingle> lowersingles;
extern const std::span<const RuneRange> upperalternating;
extern const std::span<const RuneMappedRange> upperranges;
extern const std::span<const RuneMappedSingle> uppersingles;
