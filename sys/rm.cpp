// rm: remove files, and with -R or -r whole trees.
//
// usage: rm [-f] [-Rr] file ...
// -f quiet: no messages for names that do not exist, and none given is no error.
#include "messages.h"
#include "options.h"
#include "walk.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-f] [-Rr] file ...\n", progname);
}

// ".", ".." (as the last component) and the root are never removed.
bool forbidden(const char *operand)
{
    size_t end = strlen(operand);
    while (end > 0 && operand[end - 1] == '/')
        end--;
    if (end == 0)
        return operand[0] == '/';
    size_t start = end;
    while (start > 0 && operand[start - 1] != '/')
        start--;
    size_t length = end - start;
    if ((length == 1 && operand[start] == '.') ||
        (length == 2 && operand[start] == '.' && operand[start + 1] == '.'))
        return true;
    // The root under another name: a link followed by its slash, a bind mount.
    static struct stat root;
    static const bool haveroot = stat("/", &root) == 0;
    struct stat st;
    return haveroot && fstatat(AT_FDCWD, operand, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == root.st_dev && st.st_ino == root.st_ino;
}

} // namespace

int rmmain(int argc, char **argv)
{
    progname = argv[0];
    static WalkContext ctx{};
    ctx.callback = removeentry;
    ctx.maxdepth = 1;
    ctx.follow = 'P';
    ctx.flags = WALK_TYPEONLY; // unlinkat tells a directory from the rest itself
    bool force = false;
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "fRr")) != -1;) {
        switch (c) {
        case 'f':
            ctx.flags |= WALK_QUIET;
            force = true;
            break;
        case 'R':
        case 'r':
            ctx.maxdepth = 0;
            break;
        default:
            usage();
        }
    }
    if (scan.index >= argc) {
        if (force)
            return 0;
        usage();
    }
    int status = 0;
    for (int i = scan.index; i < argc; i++) {
        if (forbidden(argv[i])) {
            warnmsg("%s: may not be removed\n", argv[i]);
            status = 1;
            continue;
        }
        walkpath(AT_FDCWD, argv[i], nullptr, &ctx);
    }
    return status | removestatus | walkstatus;
}
