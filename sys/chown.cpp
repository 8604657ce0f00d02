// chown: change the owner and group of files, and with -R of whole trees.
//
// usage: chown [-h] [-R [-H | -L | -P]] owner[:[group]] file ...
//        chown [-h] [-R [-H | -L | -P]] :group file ...
// -h changes an operand link itself; -R (or -r) walks trees, not following links
// (-P, the default), following operand links (-H) or all (-L).
#include "accounts.h"
#include "messages.h"
#include "ownership.h"

#include <cstring>
#include <string>

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-h] [-R [-H | -L | -P]] owner[:[group]] file ...\n"
             "       %s [-h] [-R [-H | -L | -P]] :group file ...\n",
             progname, progname);
}

} // namespace

int chownmain(int argc, char **argv)
{
    progname = argv[0];
    OwnerOptions options;
    OptionScan scan{argc, argv};
    if (scanowneroptions(scan, "hRrHLP", options) != -1)
        usage();
    if (argc - scan.index < 2)
        usage();
    std::string word = argv[scan.index];
    std::string owner = word, group;
    size_t colon = word.find(':');
    if (colon != std::string::npos) {
        owner = word.substr(0, colon);
        group = word.substr(colon + 1);
    }
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    if (!owner.empty())
        uid = needuserid(owner.c_str());
    if (!group.empty())
        gid = needgroupid(group.c_str());
    if (uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1))
        usage();
    return changeowners(argv + scan.index + 1, argc - scan.index - 1, uid, gid, options);
}
