// hostname: print the host name, or set it.
//   usage: hostname [name]
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "messages.h"
#include "options.h"

int hostnamemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1 || argc - scan.index > 1)
        fatalmsg("usage: %s [name]\n", progname);
    if (argc - scan.index == 1) {
        const char *name = argv[scan.index];
        if (sethostname(name, strlen(name)) != 0)
            fatalmsg("sethostname:");
    } else {
        char name[256] = {};
        // One byte is kept for the NUL: a name that fills the buffer is cut, not unterminated.
        if (gethostname(name, sizeof name - 1) != 0)
            fatalmsg("gethostname:");
        puts(name);
    }
    return closecheck(stdout, "<stdout>");
}
