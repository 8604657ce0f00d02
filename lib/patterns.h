// What a regular expression's text tells before it is compiled: whether it is
// plain text, which text every match must contain, and a fast search for that text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A pattern that is plain text, optionally anchored at either end. In the byte
// locale a search for the text gives the same match as regexec.
struct PlainText {
    std::string text;
    bool anchorstart = false;
    bool anchorend = false;
};

// Whether the pattern is plain text; fills plain when it is.
bool plaintext(std::string_view pattern, bool extended, PlainText &plain);
// The longest run of plain characters outside groups that no quantifier or
// alternative at the top level can remove, which every match therefore
// contains; empty when unsure.
std::string requiredtext(std::string_view pattern, bool extended);
// For a pattern that is an alternation at the top level, the required text of
// each alternative: every match contains one of them. Empty when there is no
// such alternation or some alternative requires nothing.
std::vector<std::string> alternativetexts(std::string_view pattern, bool extended);
// The position in text of its byte least likely to occur in ordinary text.
size_t choosepivot(std::string_view text);
// The first occurrence of text in the bytes, found through its pivot byte; or null.
const char *findtext(std::string_view text, size_t pivot, const char *bytes, size_t length);
// The same, ASCII letters matching either case; text must be in lower case.
const char *findtextfold(std::string_view text, size_t pivot, const char *bytes, size_t length);
// Whether the bytes equal text (lower case) with ASCII letters in either case.
bool equalfold(const char *bytes, std::string_view text);
// The first of two bytes in the buffer, or null.
const char *findeither(const char *bytes, size_t length, unsigned char a, unsigned char b);
// The position just past the bracket expression that opens at pattern[at] ('['),
// or npos when it does not close.
size_t bracketclose(std::string_view pattern, size_t at);
