// env: run a command in a changed environment, or print the environment.
//
// usage: env [-i] [-u var] ... [var=value] ... [cmd [arg ...]]
//   -i      start from an empty environment
//   -u var  remove var
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "command.h"
#include "messages.h"
#include "options.h"

extern char **environ;

int envmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "iu:")) != -1;) {
        switch (c) {
        case 'i':
            // An empty list that later assignments can still grow.
            clearenv();
            break;
        case 'u':
            if (unsetenv(scan.value) != 0)
                fatalmsg("unsetenv:");
            break;
        default:
            fatalmsg("usage: %s [-i] [-u var] ... [var=value] ... [cmd [arg ...]]\n", progname);
        }
    }
    int i = scan.index;
    for (; i < argc && strchr(argv[i], '=') != nullptr; i++)
        putenv(argv[i]);
    if (i < argc) {
        execvp(argv[i], argv + i);
        execfailed(argv[i]);
    }
    if (environ != nullptr)
        for (char **e = environ; *e != nullptr; e++)
            puts(*e);
    return closecheck(stdout, "<stdout>");
}
