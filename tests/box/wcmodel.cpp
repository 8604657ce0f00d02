// The slow and obvious wc, built only into the tests: one character at a time
// through the rune reader. Prints lines, words, characters and bytes.
#include <cstdio>

#include "runes.h"
#include "utf8.h"

int main()
{
    size_t lines = 0, words = 0, characters = 0, bytes = 0;
    bool inword = false;
    CodePoint cp;
    int used;
    while ((used = mustfgetrune(&cp, stdin, "<stdin>")) > 0) {
        bytes += static_cast<size_t>(used);
        characters += cp != RUNEERROR;
        lines += cp == '\n';
        if (runeisspace(cp)) {
            words += inword;
            inword = false;
        } else {
            inword = true;
        }
    }
    words += inword;
    printf("%zu %zu %zu %zu\n", lines, words, characters, bytes);
    return 0;
}
