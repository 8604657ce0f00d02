// chgrp: change the group of files, and with -R of whole trees.
//
// usage: chgrp [-h] [-R [-H | -L | -P]] group file ...
// -h changes an operand link itself; -R walks trees, not following links (-P, the
// default), following operand links (-H) or all (-L).
#include "accounts.h"
#include "messages.h"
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
    OwnerOptions options;
    OptionScan scan{argc, argv};
    if (scanowneroptions(scan, "hRHLP", options) != -1)
        usage();
    if (argc - scan.index < 2)
        usage();
    gid_t gid = needgroupid(argv[scan.index]);
    return changeowners(argv + scan.index + 1, argc - scan.index - 1, static_cast<uid_t>(-1), gid,
                        options);
}
