// renice: change the niceness of processes, process groups or users' processes.
//
// usage: renice -n num [-g | -p | -u] id ...
//   -n num  the increment, -20 to 20
//   -g      the ids are process groups   -p  process ids (the default)
//   -u      the ids are user names
#include <cerrno>
#include <sys/resource.h>

#include "accounts.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s -n num [-g | -p | -u] id ...\n", progname);
}

// For a group or a user the lowest niceness among its processes, plus the
// increment, is given to all of them.
bool reniceone(int which, id_t who, long long increment)
{
    errno = 0;
    int current = getpriority(which, who);
    if (current == -1 && errno != 0) {
        warnmsg("getpriority %d:", static_cast<int>(who));
        return false;
    }
    long long value = current + increment;
    value = value < -20 ? -20 : value > 20 ? 20 : value;
    if (setpriority(which, who, static_cast<int>(value)) != 0) {
        warnmsg("setpriority %d:", static_cast<int>(who));
        return false;
    }
    return true;
}

} // namespace

int renicemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    bool given = false;
    long long increment = 0;
    int which = PRIO_PROCESS;
    for (int c; (c = nextoption(scan, "n:gpu")) != -1;) {
        switch (c) {
        case 'n':
            increment = needstrtonum(scan.value, -20, 20);
            given = true;
            break;
        case 'g': which = PRIO_PGRP; break;
        case 'p': which = PRIO_PROCESS; break;
        case 'u': which = PRIO_USER; break;
        default: usage();
        }
    }
    if (!given || scan.index >= argc)
        usage();
    int status = 0;
    for (int i = scan.index; i < argc; i++) {
        const char *id = argv[i];
        if (which == PRIO_USER) {
            // Names only: a number is looked up as a name too.
            errno = 0;
            struct passwd *pw = lookupusername(id);
            if (pw == nullptr) {
                if (errno != 0)
                    warnmsg("getpwnam %s:", id);
                else
                    warnmsg("getpwnam %s: no user found\n", id);
                status = 1;
                continue;
            }
            if (!reniceone(which, pw->pw_uid, increment))
                status = 1;
        } else if (!reniceone(which, static_cast<id_t>(needstrtonum(id, 1, 2147483647)), increment)) {
            status = 1;
        }
    }
    return status;
}
