// grep's in-process entry for the fuzz target.
#pragma once

#include <cstddef>
#include <string>

enum GrepEngine {
    GREP_FAST,      // as grep runs: text searches, the automaton where it helps, regexec
    GREP_AUTOMATON, // the automaton wherever it takes the patterns
    GREP_REFERENCE, // regexec and the plain string calls on every line
};

enum : unsigned {
    GREP_EXTENDED = 1,
    GREP_FIXED = 2,
    GREP_ICASE = 4,
    GREP_INVERT = 8,
    GREP_WORDS = 16,
    GREP_WHOLE = 32,
};

// Selects the lines of input as grep would with the patterns (split at
// newlines, as an -e text) and the flags, appending them to selected, without
// touching any file. Returns grep's status: 2 for a bad expression.
int grepsandbox(const char *patterns, size_t length, const char *input, size_t inputlength, unsigned flags,
                GrepEngine engine, std::string &selected);
