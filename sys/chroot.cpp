// chroot: run a command with another root directory.
//
// usage: chroot dir [cmd [arg ...]]
// Without a command, $SHELL (else /bin/sh) runs with the argument -i.
#include <cstdlib>
#include <unistd.h>

#include "command.h"
#include "messages.h"
#include "options.h"

int chrootmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1 || scan.index >= argc)
        fatalmsg("usage: %s dir [cmd [arg ...]]\n", progname);
    // Read before the change of root; the command is searched inside the new one.
    const char *shell = getenv("SHELL");
    static char defaultshell[] = "/bin/sh";
    static char interactive[] = "-i";
    char *shellargv[] = {shell != nullptr ? const_cast<char *>(shell) : defaultshell, interactive, nullptr};
    const char *dir = argv[scan.index];
    if (chroot(dir) != 0)
        fatalmsg("chroot %s:", dir);
    if (chdir("/") != 0)
        fatalmsg("chdir:");
    char **command = scan.index + 1 < argc ? argv + scan.index + 1 : shellargv;
    execvp(command[0], command);
    execfailed(command[0]);
}
