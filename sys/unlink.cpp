// unlink: remove one name with the system call of that name.
//   usage: unlink file
#include <unistd.h>

#include "messages.h"
#include "options.h"

int unlinkmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1 || argc - scan.index != 1)
        fatalmsg("usage: %s file\n", progname);
    if (unlink(argv[scan.index]) != 0)
        fatalmsg("unlink: '%s':", argv[scan.index]);
    return 0;
}
