// sleep: wait for a number of seconds.
//   usage: sleep num
#include <unistd.h>

#include "messages.h"
#include "numbers.h"
#include "options.h"

int sleepmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1 || argc - scan.index != 1)
        fatalmsg("usage: %s num\n", progname);
    unsigned left = static_cast<unsigned>(needstrtonum(argv[scan.index], 0, 4294967295LL));
    // A caught signal ends sleep early; the rest is slept again.
    while (left > 0)
        left = sleep(left);
    return 0;
}
