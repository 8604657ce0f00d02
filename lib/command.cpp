// The exec-failure convention of the command-running utilities.
#include "command.h"

#include <cerrno>
#include <unistd.h>

#include "messages.h"

void execfailed(const char *name)
{
    int saved = errno;
    warnmsg("execvp %s:", name);
    _exit(saved == ENOENT ? 127 : 126);
}
