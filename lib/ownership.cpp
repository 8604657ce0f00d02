// Owner and group changes through the walk: every change by the walk's directory
// descriptor and the entry's name, so a name swapped for a link never carries the
// change out of the tree.
#include "ownership.h"

#include "messages.h"
#include "walk.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

struct OwnerChange {
    uid_t uid;
    gid_t gid;
    bool nooperandlink;
    int status;
};

void changeowner(int dirfd, const char *name, const struct stat *st, void *data, WalkContext *ctx)
{
    OwnerChange &change = *static_cast<OwnerChange *>(data);
    // A link is changed itself wherever the walk did not follow it, and an operand under -h.
    bool nofollow = (ctx->maxdepth == 0 && ctx->follow == 'P') ||
                    (ctx->follow == 'H' && ctx->depth > 0) ||
                    (change.nooperandlink && ctx->depth == 0);
    if (fchownat(dirfd, name, change.uid, change.gid, nofollow ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        warnmsg("chown %s:", ctx->path);
        change.status = 1;
        return;
    }
    if (S_ISDIR(st->st_mode))
        walkpath(dirfd, name, data, ctx);
}

} // namespace

int scanowneroptions(OptionScan &scan, const char *letters, OwnerOptions &options)
{
    for (int c; (c = nextoption(scan, letters)) != -1;) {
        switch (c) {
        case 'h':
            options.nooperandlink = true;
            break;
        case 'R':
        case 'r':
            options.maxdepth = 0;
            break;
        case 'H':
        case 'L':
        case 'P':
            options.follow = c;
            break;
        default:
            return c;
        }
    }
    return -1;
}

int changeowners(char **operands, int count, uid_t uid, gid_t gid, const OwnerOptions &options)
{
    static WalkContext ctx{};
    ctx.callback = changeowner;
    ctx.maxdepth = options.maxdepth;
    ctx.follow = options.follow;
    // Below the operands only the type matters while links there are not followed.
    if (options.maxdepth == 0 && options.follow != 'L')
        ctx.flags = WALK_TYPEONLY;
    OwnerChange change{uid, gid, options.nooperandlink, 0};
    for (int i = 0; i < count; i++)
        walkpath(AT_FDCWD, operands[i], &change, &ctx);
    return change.status | walkstatus;
}
