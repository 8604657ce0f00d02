// chgrp: change the group of files, and with -R of whole trees.
//
// usage: chgrp [-h] [-R [-H | -L | -P]] group file ...
// -h changes an operand link itself; -R walks trees, not following links (-P, the
// default), following operand links (-H) or all (-L).
#include "accounts.h"
#include "messages.h"
#include "options.h"
#include "ownership.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-h] [-R [-H | -L | -P]] group file ...\n", progname);
}

} // namespace

int chgrpmain(int argc, char **argv)
{
    progname = argv[0];
    int maxdepth = 1;
    int follow = 'P';
    bool nooperandlink = false;
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "hRHLP")) != -1;) {
        switch (c) {
        case 'h':
            nooperandlink = true;
            break;
        case 'R':
            maxdepth = 0;
            break;
        case 'H':
        case 'L':
        case 'P':
            follow = c;
            break;
        default:
            usage();
        }
    }
    if (argc - scan.index < 2)
        usage();
    gid_t gid = needgroupid(argv[scan.index]);
    return changeowners(argv + scan.index + 1, argc - scan.index - 1, static_cast<uid_t>(-1), gid,
                        maxdepth, follow, nooperandlink);
}
