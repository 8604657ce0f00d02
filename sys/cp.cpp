// cp: copy files, and with -R whole trees.
//
// usage: cp [-afpv] [-R [-H | -L | -P]] source ... dest
// -a archive (-R -p, links as links, special files as nodes), -f force, -p preserve,
// -v verbose, -R/-r recursive, -H -L -P which symbolic links to follow.
#include "copy.h"
#include "messages.h"
#include "options.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-afpv] [-R [-H | -L | -P]] source ... dest\n", progname);
}

} // namespace

int cpmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "afpvRrHLP")) != -1;) {
        switch (c) {
        case 'a':
            copyoptions.follow = 'P';
            copyoptions.recursive = copyoptions.preserve = copyoptions.archive = 1;
            break;
        case 'f':
            copyoptions.force = 1;
            break;
        case 'p':
            copyoptions.preserve = 1;
            break;
        case 'v':
            copyoptions.verbose = 1;
            break;
        case 'R':
        case 'r':
            copyoptions.recursive = 1;
            break;
        case 'H':
        case 'L':
        case 'P':
            copyoptions.follow = c;
            break;
        default:
            usage();
        }
    }
    int count = argc - scan.index;
    char **operands = argv + scan.index;
    if (count < 2)
        usage();
    // Without -R a link named as a source is copied as the file it points to.
    if (copyoptions.follow == 0)
        copyoptions.follow = copyoptions.recursive ? 'P' : 'L';
    if (count > 2) {
        const char *last = operands[count - 1];
        struct stat st;
        if (stat(last, &st) != 0)
            fatalmsg("stat %s:", last);
        if (!S_ISDIR(st.st_mode))
            fatalmsg("%s: not a directory\n", last);
    }
    sourcesinto(count, operands, copyentry);
    int status = closecheck(stdout, "<stdout>");
    return status | copyoptions.status;
}
