// nohup: run a command immune to hang-ups, its output away from the terminal.
//
// usage: nohup cmd [arg ...]
// Output that would go to a terminal is appended to nohup.out (mode 0600).
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "command.h"
#include "messages.h"
#include "options.h"

int nohupmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1 || scan.index >= argc)
        fatalmsg("usage: %s cmd [arg ...]\n", progname);
    if (signal(SIGHUP, SIG_IGN) == SIG_ERR)
        fatalmsgst(127, "signal HUP:");
    if (isatty(STDOUT_FILENO)) {
        int fd = open("nohup.out", O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (fd < 0)
            fatalmsgst(127, "open nohup.out:");
        if (fd != STDOUT_FILENO) {
            if (dup2(fd, STDOUT_FILENO) < 0)
                fatalmsgst(127, "dup2:");
            close(fd);
        }
    }
    if (isatty(STDERR_FILENO) && dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
        fatalmsgst(127, "dup2:");
    char **command = argv + scan.index;
    execvp(command[0], command);
    execfailed(command[0]);
}
