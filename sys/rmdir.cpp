// rmdir: remove empty directories, with -p their parents too.
//
// usage: rmdir [-p] dir ...
#include "messages.h"
#include "options.h"

#include <cstring>
#include <libgen.h>
#include <unistd.h>

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-p] dir ...\n", progname);
}

} // namespace

int rmdirmain(int argc, char **argv)
{
    progname = argv[0];
    bool parents = false;
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "p")) != -1;) {
        if (c != 'p')
            usage();
        parents = true;
    }
    if (scan.index >= argc)
        usage();
    int status = 0;
    for (int i = scan.index; i < argc; i++) {
        char *path = argv[i];
        if (rmdir(path) != 0) {
            warnmsg("rmdir %s:", path);
            status = 1;
            continue;
        }
        if (!parents)
            continue;
        // dirname shortens the operand in place, one component at a time.
        for (;;) {
            path = dirname(path);
            if (strcmp(path, "/") == 0 || strcmp(path, ".") == 0)
                break;
            if (rmdir(path) != 0) {
                warnmsg("rmdir %s:", path);
                status = 1;
                break;
            }
        }
    }
    return status;
}
