// chmod: change the mode of files, and with -R of whole trees.
//
// usage: chmod [-R] mode file ...
// The options are scanned by hand, since a mode may begin with "-" (-w, -rx).
// An operand link is followed; links below an operand are left alone.
#include "messages.h"
#include "numbers.h"
#include "walk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-R] mode file ...\n", progname);
}

const char *modetext;
mode_t mask;
int status;

#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

// The mode of a name that must not be a link. fchmodat2 refuses a link with
// EOPNOTSUPP; without it the C library does the same by a longer way.
int changenofollow(int dirfd, const char *name, mode_t mode)
{
    static bool nokernelcall = false;
    if (!nokernelcall) {
        long r = syscall(SYS_fchmodat2, dirfd, name, mode, AT_SYMLINK_NOFOLLOW);
        if (r == 0 || errno != ENOSYS)
            return r == 0 ? 0 : -1;
        nokernelcall = true;
    }
    return fchmodat(dirfd, name, mode, AT_SYMLINK_NOFOLLOW);
}

void changemode(int dirfd, const char *name, const struct stat *st, void *data, WalkContext *ctx)
{
    if (S_ISLNK(st->st_mode))
        return;
    mode_t mode = modeparse(modetext, st->st_mode, mask);
    // Below an operand the name was examined without following: a name that has
    // become a link since is refused, never followed out of the tree.
    int r = ctx->depth == 0 ? fchmodat(dirfd, name, mode, 0) : changenofollow(dirfd, name, mode);
    if (r != 0) {
        warnmsg("chmod %s:", ctx->path);
        status = 1;
        return;
    }
    if (S_ISDIR(st->st_mode))
        walkpath(dirfd, name, data, ctx);
}

// Only digits: the new mode does not depend on the old one.
bool octal(const char *text)
{
    return *text != '\0' && strspn(text, "01234567") == strlen(text);
}

} // namespace

int chmodmain(int argc, char **argv)
{
    progname = argv[0];
    static WalkContext ctx{};
    ctx.callback = changemode;
    ctx.maxdepth = 1;
    ctx.follow = 'H';
    ctx.flags = WALK_PREVISIT;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        const char *word = argv[i];
        if (word[1] == '\0')
            usage();
        if (strcmp(word, "--") == 0) {
            i++;
            break;
        }
        if (strchr("rstwxX", word[1]) != nullptr)
            break;
        for (const char *p = word + 1; *p != '\0'; p++) {
            if (*p != 'R')
                usage();
            ctx.maxdepth = 0;
        }
    }
    mask = currentumask();
    if (argc - i < 2)
        usage();
    modetext = argv[i++];
    if (ctx.maxdepth == 0 && octal(modetext))
        ctx.flags |= WALK_TYPEONLY;
    for (; i < argc; i++)
        walkpath(AT_FDCWD, argv[i], nullptr, &ctx);
    return status | walkstatus;
}
