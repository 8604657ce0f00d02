// link: make a hard link with the system call of that name.
//   usage: link target name
#include <unistd.h>

#include "messages.h"
#include "options.h"

int linkmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1 || argc - scan.index != 2)
        fatalmsg("usage: %s target name\n", progname);
    if (link(argv[scan.index], argv[scan.index + 1]) != 0)
        fatalmsg("link:");
    return 0;
}
