// Writing file names so that a name cannot take control of a terminal.
#pragma once

#include <cstddef>
#include <cstdio>

enum class NameStyle {
    raw,       // the bytes unchanged
    printable, // a character that is not printable becomes "?"; bytes that do not decode stay
    terminal,  // as printable, and every byte that is not valid UTF-8 becomes "?" too
};

// terminal when the descriptor is a terminal, else the given style.
NameStyle namestylefor(int fd, NameStyle otherwise);
// Writes length bytes of name in the given style.
void putname(FILE *stream, const char *name, size_t length, NameStyle style);
