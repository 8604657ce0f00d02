// A lazily built automaton over bytes that finds the lines holding a match of
// any of several expressions or fixed strings, without submatches. It takes
// the expressions it fully understands (no back-references, no word
// boundaries); the caller keeps regexec for the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

struct LineDfaData;

struct LineDfa {
    std::unique_ptr<LineDfaData> data;
    LineDfa();
    ~LineDfa();
};

// Adds a pattern as one more alternative. whole: it must span the line. The
// expression must already have compiled with regcomp under the same flags.
// False when the automaton cannot take it; the LineDfa is then of no use.
bool dfaaddregex(LineDfa &dfa, std::string_view pattern, bool extended, bool icase, bool whole);
bool dfaaddfixed(LineDfa &dfa, std::string_view text, bool icase, bool whole);
// Call once after the last pattern.
void dfafinish(LineDfa &dfa);
// A byte of the first line in [from, to) whose text (up to its first NUL) holds
// a match, or null. Every line in the range ends in a newline.
const char *dfanextmatch(LineDfa &dfa, const char *from, const char *to);
