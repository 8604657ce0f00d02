// logname: print the name under which the user logged in.
//   usage: logname
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "accounts.h"
#include "messages.h"

namespace {

// The login user id the kernel keeps for the process; false when none was set.
bool loginuid(uid_t &uid)
{
    int fd = open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[32];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return false;
    text[length] = '\0';
    char *end;
    errno = 0;
    unsigned long value = strtoul(text, &end, 10);
    if (errno != 0 || end == text || value >= static_cast<uid_t>(-1))
        return false;
    uid = static_cast<uid_t>(value);
    return true;
}

// getlogin, with the account lookup of the login user id done by the support
// library: the C library's own would load name-service modules into the static box.
const char *loginname()
{
    uid_t uid;
    if (loginuid(uid)) {
        struct passwd *entry = lookupuserid(uid);
        return entry != nullptr ? entry->pw_name : nullptr;
    }
    return getlogin();
}

} // namespace

int lognamemain(int argc, char **argv)
{
    progname = argv[0];
    if (argc > 1)
        fatalmsg("usage: %s\n", progname);
    const char *name = loginname();
    if (name == nullptr)
        fatalmsg("no login name\n");
    puts(name);
    return closecheck(stdout, "<stdout>");
}
