// nice: run a command at another scheduling priority.
//
// usage: nice [-n inc] cmd [arg ...]
//   -n inc  add inc (-20 to 20, default 10) to the niceness
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

#include "command.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

int nicemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    long long increment = 10;
    for (int c; (c = nextoption(scan, "n:")) != -1;) {
        if (c != 'n')
            fatalmsg("usage: %s [-n inc] cmd [arg ...]\n", progname);
        increment = needstrtonum(scan.value, -20, 20);
    }
    if (scan.index >= argc)
        fatalmsg("usage: %s [-n inc] cmd [arg ...]\n", progname);
    errno = 0;
    int current = getpriority(PRIO_PROCESS, 0);
    long long value = increment;
    if (current == -1 && errno != 0)
        warnmsg("getpriority:");
    else
        value += current;
    // The kernel ends at 19 what is clamped to 20 here.
    value = value < -20 ? -20 : value > 20 ? 20 : value;
    if (setpriority(PRIO_PROCESS, 0, static_cast<int>(value)) != 0)
        warnmsg("setpriority:");
    char **command = argv + scan.index;
    execvp(command[0], command);
    execfailed(command[0]);
}
