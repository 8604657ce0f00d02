// tty: print the name of the terminal on standard input.
//   usage: tty
#include <cstdio>
#include <unistd.h>

#include "messages.h"
#include "options.h"

int ttymain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1 || scan.index != argc)
        fatalmsgst(2, "usage: %s\n", progname);
    const char *name = ttyname(0);
    puts(name != nullptr ? name : "not a tty");
    closecheckst(2, stdout, "<stdout>");
    return name != nullptr ? 0 : 1;
}
