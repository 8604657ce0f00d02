// time: run a command and report its real, user and system time.
//
// usage: time [-p] cmd [arg ...]
//   -p  accepted; the report is always "real", "user" and "sys" in seconds
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command.h"
#include "messages.h"
#include "options.h"

int timemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "p")) != -1;) {
        if (c != 'p')
            fatalmsg("usage: %s [-p] cmd [arg ...]\n", progname);
    }
    if (scan.index >= argc)
        fatalmsg("usage: %s [-p] cmd [arg ...]\n", progname);
    // Inherited as ignored, SIGCHLD would leave no status to wait for.
    signal(SIGCHLD, SIG_DFL);
    long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        fatalmsg("sysconf _SC_CLK_TCK:");
    struct tms before, after;
    clock_t start = times(&before);
    if (start == static_cast<clock_t>(-1))
        fatalmsg("times:");
    char **command = argv + scan.index;
    pid_t pid = fork();
    if (pid < 0)
        fatalmsg("fork:");
    if (pid == 0) {
        execvp(command[0], command);
        execfailed(command[0]);
    }
    int status = waitforchild(pid);
    clock_t end = times(&after);
    if (end == static_cast<clock_t>(-1))
        fatalmsg("times:");
    int result = 0;
    if (WIFSIGNALED(status)) {
        fprintf(stderr, "Command terminated by signal %d\n", WTERMSIG(status));
        result = 128 + WTERMSIG(status);
    } else {
        result = WEXITSTATUS(status);
    }
    double rate = static_cast<double>(ticks);
    fprintf(stderr, "real %f\nuser %f\nsys %f\n", static_cast<double>(end - start) / rate,
            static_cast<double>(after.tms_cutime - before.tms_cutime) / rate,
            static_cast<double>(after.tms_cstime - before.tms_cstime) / rate);
    return result;
}
