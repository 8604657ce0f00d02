// The exec-failure convention and the argument-space accounting of the
// command-running utilities.
#include "command.h"

#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "messages.h"

extern char **environ;

void execfailed(const char *name)
{
    // Printing the warning can change errno, so the exit code below is chosen from this copy.
    int saved = errno;
    warnmsg("execvp %s:", name);
    _exit(saved == ENOENT ? 127 : 126);
}

int waitforchild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fatalmsg("waitpid:");
    }
    return status;
}

long long wordcost(const char *word)
{
    // strlen gives a size_t, which selects the constexpr overload, so this does not recurse.
    return wordcost(strlen(word));
}

long long argumentspace()
{
    constexpr long long kernelcap = 6LL * 1024 * 1024;
    long limit = sysconf(_SC_ARG_MAX);
    if (limit == -1)
        return 4096;
    return limit > kernelcap ? kernelcap : limit;
}

long long argumentroom(const char *path)
{
    // With 8-byte pointers, "/bin/ls" starts the sum at 16 + 16 + 2048 = 2080 bytes.
    long long used = wordcost(path) + 2 * static_cast<long long>(sizeof(char *)) + 2048;
    for (char **e = environ; *e != nullptr; e++)
        used += wordcost(*e);
    // Negative when the environment and path already exceed the space, so callers must not treat
    // it as unsigned.
    return argumentspace() - used;
}
