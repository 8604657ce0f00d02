// whoami: print the name of the effective user.
//   usage: whoami
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "accounts.h"
#include "messages.h"

// Prints the name of the account behind the effective user id, and accepts no operands.
int whoamimain(int argc, char **argv)
{
    progname = argv[0];
    if (argc > 1)
        fatalmsg("usage: %s\n", progname);
    uid_t uid = geteuid();
    // Cleared first, so that a null entry with errno still zero can be told from a failed lookup.
    errno = 0;
    struct passwd *entry = lookupuserid(uid);
    if (entry == nullptr) {
        if (errno != 0)
            fatalmsg("getpwuid %d:", static_cast<int>(uid));
        fatalmsg("getpwuid %d: no such user\n", static_cast<int>(uid));
    }
    puts(entry->pw_name);
    return closecheck(stdout, "<stdout>");
}
