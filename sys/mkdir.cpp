// mkdir: make directories, optionally with their parents.
//   usage: mkdir [-p] [-m mode] name ...
//   -p  make missing parents; an existing directory is no failure
//   -m  the mode, used exactly (the umask does not apply)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "copy.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-p] [-m mode] name ...\n", progname);
}

// The system's mkdir drops set-user-ID and set-group-ID, so a mode that holds
// them is set again on the directory just made.
int setidbits(const char *name, mode_t mode)
{
    if ((mode & 06000) == 0)
        return 0;
    if (fchmodat(AT_FDCWD, name, mode, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    warnmsg("chmod %s:", name);
    return 1;
}

} // namespace

int mkdirmain(int argc, char **argv)
{
    progname = argv[0];
    mode_t mask = umask(0);
    mode_t mode = 0777 & ~mask;
    bool parents = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "m:p")) != -1) {
        if (letter == 'm')
            mode = modeparse(scan.value, 0777, mask);
        else if (letter == 'p')
            parents = true;
        else
            usage();
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc == 0)
        usage();

    int status = 0;
    for (int i = 0; i < argc; i++) {
        const char *name = argv[i];
        if (parents) {
            struct stat st;
            bool existed = lstat(name, &st) == 0;
            if (makepath(name, mode, (~mask & 0777) | 0300) != 0)
                status = 1;
            else if (!existed)
                status |= setidbits(name, mode);
            continue;
        }
        if (mkdir(name, mode) != 0) {
            warnmsg("mkdir %s:", name);
            status = 1;
            continue;
        }
        status |= setidbits(name, mode);
    }
    return status;
}
