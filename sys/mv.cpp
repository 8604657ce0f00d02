// mv: move files and trees, copying and removing them across file systems.
//
// usage: mv [-f] source ... dest
// -f is accepted and changes nothing.
#include "copy.h"
#include "messages.h"
#include "options.h"
#include "walk.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int mvstatus = 0;

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-f] source ... dest\n", progname);
}

// What rename does to an existing destination: a non-directory is replaced, an
// empty directory replaced by a directory, and a type mismatch refused. Returns
// false with errno set when rename would have refused.
bool cleardestination(const char *src, const char *dst)
{
    struct stat from, to;
    if (lstat(src, &from) != 0)
        return false;
    if (lstat(dst, &to) != 0)
        return true;
    if (S_ISDIR(to.st_mode)) {
        if (!S_ISDIR(from.st_mode)) {
            errno = EISDIR;
            return false;
        }
        return rmdir(dst) == 0;
    }
    if (S_ISDIR(from.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return unlink(dst) == 0;
}

// Across file systems the tree is copied with everything kept, and the source goes
// only when its own copy had no failure.
int moveentry(const char *src, const char *dst, int depth)
{
    if (rename(src, dst) == 0)
        return 0;
    if (errno != EXDEV || !cleardestination(src, dst)) {
        mvstatus = 1;
        return -1;
    }
    copyoptions.archive = copyoptions.preserve = copyoptions.recursive = 1;
    copyoptions.follow = 'P';
    copyoptions.hardlinks = 1;
    int earlier = copyoptions.status;
    copyoptions.status = 0;
    copyentry(src, dst, depth);
    if (copyoptions.status == 0) {
        WalkContext ctx{};
        ctx.callback = removeentry;
        ctx.follow = 'P';
        ctx.flags = WALK_TYPEONLY;
        walkpath(AT_FDCWD, src, nullptr, &ctx);
    }
    int result = copyoptions.status || removestatus ? 1 : 0;
    copyoptions.status |= earlier;
    if (result)
        mvstatus = 1;
    return result;
}

} // namespace

int mvmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "f")) != -1;) {
        if (c != 'f')
            usage();
    }
    int count = argc - scan.index;
    char **operands = argv + scan.index;
    if (count < 2)
        usage();
    if (count > 2) {
        const char *last = operands[count - 1];
        struct stat st;
        if (stat(last, &st) != 0)
            fatalmsg("stat %s:", last);
        if (!S_ISDIR(st.st_mode))
            fatalmsg("%s: not a directory\n", last);
    }
    sourcesinto(count, operands, moveentry);
    return mvstatus;
}
