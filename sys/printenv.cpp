// printenv: print the environment, or the values of the named variables.
//   usage: printenv [var ...]
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "messages.h"
#include "options.h"

int printenvmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1)
        fatalmsg("usage: %s [var ...]\n", progname);
    argc -= scan.index;
    argv += scan.index;

    bool unset = false;
    if (argc == 0) {
        for (char **entry = environ; *entry != nullptr; entry++)
            puts(*entry);
    }
    // A missing name does not stop the loop: later ones are still printed. A variable set to an
    // empty string prints a blank line and does not count as unset.
    for (int i = 0; i < argc; i++) {
        const char *value = getenv(argv[i]);
        if (value != nullptr)
            puts(value);
        else
            unset = true;
    }
    // Trouble closing stdout outranks a missing name: the status is 2 even when unset is true.
    if (closecheck(stdout, "<stdout>") != 0)
        return 2;
    return unset ? 1 : 0;
}
