// sync: write every file system's pending data to its disk.
//   usage: sync
#include <unistd.h>

#include "messages.h"
#include "options.h"

int syncmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1 || scan.index != argc)
        fatalmsg("usage: %s\n", progname);
    sync();
    return 0;
}
