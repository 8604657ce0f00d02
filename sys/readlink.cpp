// readlink: print a symbolic link's target, or with -f a file's canonical path.
//   usage: readlink [-fn] path
//   -f  the canonical path (every link and ".." resolved)
//   -n  no newline
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "messages.h"
#include "options.h"

int readlinkmain(int argc, char **argv)
{
    progname = argv[0];
    bool canonical = false, nonewline = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "fn")) != -1) {
        if (letter == 'f')
            canonical = true;
        else if (letter == 'n')
            nonewline = true;
        else
            fatalmsg("usage: %s [-fn] path\n", progname);
    }
    if (argc - scan.index != 1)
        fatalmsg("usage: %s [-fn] path\n", progname);
    const char *path = argv[scan.index];
    if (strlen(path) > 4095)
        fatalmsg("path too long\n");
    char buffer[PATH_MAX > 4096 ? PATH_MAX : 4096];
    if (canonical) {
        if (realpath(path, buffer) == nullptr)
            fatalmsg("realpath %s:", path);
    } else {
        ssize_t n = readlink(path, buffer, 4095);
        if (n < 0)
            fatalmsg("readlink %s:", path);
        buffer[n] = '\0';
    }
    fputs(buffer, stdout);
    if (!nonewline)
        putchar('\n');
    return closecheck(stdout, "<stdout>");
}
