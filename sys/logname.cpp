// logname: print the name under which the user logged in.
//   usage: logname
#include <cstdio>

#include "accounts.h"
#include "messages.h"

int lognamemain(int argc, char **argv)
{
    progname = argv[0];
    if (argc > 1)
        fatalmsg("usage: %s\n", progname);
    const char *name = loginname();
    if (name == nullptr)
        fatalmsg("no login name\n");
    puts(name);
    return closecheck(stdout, "<stdout>");
}
