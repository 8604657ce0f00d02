// flock: run a command while holding a lock on a file.
//
// usage: flock [-nosux] file cmd [arg ...]
//   -n  do not wait: status 1 when the lock is held elsewhere
//   -o  the command does not hold the lock descriptor
//   -s  shared lock   -u  unlock   -x  exclusive lock (the default; the last wins)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command.h"
#include "messages.h"
#include "options.h"

int flockmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int operation = LOCK_EX;
    bool nowait = false, closefd = false;
    for (int c; (c = nextoption(scan, "nosux")) != -1;) {
        switch (c) {
        case 'n': nowait = true; break;
        case 'o': closefd = true; break;
        case 's': operation = LOCK_SH; break;
        case 'u': operation = LOCK_UN; break;
        case 'x': operation = LOCK_EX; break;
        default: fatalmsg("usage: %s [-nosux] file cmd [arg ...]\n", progname);
        }
    }
    if (argc - scan.index < 2)
        fatalmsg("usage: %s [-nosux] file cmd [arg ...]\n", progname);
    // Inherited as ignored, SIGCHLD would leave no status to wait for.
    signal(SIGCHLD, SIG_DFL);
    const char *file = argv[scan.index];
    // Not closed on exec: without -o the command shares the lock.
    int fd = open(file, O_RDONLY | O_CREAT, 0644);
    if (fd < 0)
        fatalmsg("open %s:", file);
    while (flock(fd, operation | (nowait ? LOCK_NB : 0)) != 0) {
        if (errno == EINTR)
            continue;
        if (nowait && errno == EWOULDBLOCK)
            return 1;
        fatalmsg("flock:");
    }
    char **command = argv + scan.index + 1;
    pid_t pid = fork();
    if (pid < 0)
        fatalmsg("fork:");
    if (pid == 0) {
        if (closefd && close(fd) != 0)
            fatalmsg("close:");
        execvp(command[0], command);
        execfailed(command[0]);
    }
    int status = waitforchild(pid);
    if (close(fd) != 0)
        fatalmsg("close:");
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
