// The name writer in its three styles, table by table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "names.h"

namespace {

// Sends awkward names through putname into a memory stream and compares the bytes with one
// expected string per style. In the rows, raw changes nothing, printable replaces control
// characters and the line separator with a question mark, and terminal also replaces bytes that
// are not valid UTF-8.
std::string written(const std::string &name, NameStyle style)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    putname(stream, name.data(), name.size(), style);
    // Closing makes buffer and size final; the explicit size then keeps NUL bytes.
    fclose(stream);
    std::string result(buffer, size);
    free(buffer);
    return result;
}

struct Row {
    const char *name;
    std::string in;
    std::string raw, printable, terminal;
};

// One literal is split after \x9b because the escape would otherwise take in the digit 1. Two
// stray bytes give two marks, a cut sequence only one.
const Row rows[] = {
    {"plain", "file.txt", "file.txt", "file.txt", "file.txt"},
    {"tab and escape", "a\tb\x1b[2J", "a\tb\x1b[2J", "a?b?[2J", "a?b?[2J"},
    {"delete", "x\x7f", "x\x7f", "x?", "x?"},
    {"accented", "caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"C1 control in UTF-8", "c\xc2\x9b", "c\xc2\x9b", "c?", "c?"},
    {"raw CSI byte", "c\x9b" "1m", "c\x9b" "1m", "c\x9b" "1m", "c?1m"},
    {"bad bytes", "b\xff\xfe", "b\xff\xfe", "b\xff\xfe", "b??"},
    {"overlong slash", "o\xc0\xaf", "o\xc0\xaf", "o\xc0\xaf", "o?"},
    {"cut sequence at the end", "e\xe2\x82", "e\xe2\x82", "e\xe2\x82", "e?"},
    {"line separator", "l\xe2\x80\xa8", "l\xe2\x80\xa8", "l?", "l?"},
    {"NUL inside", std::string("n\0n", 3), std::string("n\0n", 3), "n?n", "n?n"},
};

} // namespace

TEST(Names, Styles)
{
    for (const Row &r : rows) {
        EXPECT_EQ(written(r.in, NameStyle::raw), r.raw) << r.name;
        EXPECT_EQ(written(r.in, NameStyle::printable), r.printable) << r.name;
        EXPECT_EQ(written(r.in, NameStyle::terminal), r.terminal) << r.name;
    }
}
