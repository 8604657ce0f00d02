// echo: write the arguments, joined by blanks, and a newline.
//   usage: echo [-n] [word ...]
//   -n  (only as the exact first argument) no final newline
#include <cstdio>
#include <cstring>

#include "lines.h"
#include "messages.h"

int echomain(int argc, char **argv)
{
    progname = argv[0];
    int first = 1;
    bool newline = true;
    if (argc > 1 && strcmp(argv[1], "-n") == 0) {
        newline = false;
        first = 2;
    }
    for (int i = first; i < argc; i++)
        wordout(stdout, argv[i]);
    if (newline)
        putchar('\n');
    return closecheck(stdout, "<stdout>");
}
