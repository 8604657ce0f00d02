// setsid: run a command in a new session.
//
// usage: setsid [-f] cmd [arg ...]
//   -f  always fork (a process-group leader forks anyway)
#include <unistd.h>

#include "command.h"
#include "messages.h"
#include "options.h"

int setsidmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    bool forkflag = false;
    for (int c; (c = nextoption(scan, "f")) != -1;) {
        if (c != 'f')
            fatalmsg("usage: %s cmd [-f] [arg ...]\n", progname);
        forkflag = true;
    }
    if (scan.index >= argc)
        fatalmsg("usage: %s cmd [-f] [arg ...]\n", progname);
    // A group leader cannot start a session of its own; its child can.
    if (forkflag || getpgrp() == getpid()) {
        pid_t pid = fork();
        if (pid < 0)
            fatalmsg("fork:");
        if (pid > 0)
            return 0;
    }
    if (setsid() < 0)
        fatalmsg("setsid:");
    char **command = argv + scan.index;
    execvp(command[0], command);
    execfailed(command[0]);
}
