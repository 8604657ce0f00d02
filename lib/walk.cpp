// The recursive directory walk and the removal callback built on it.
#include "walk.h"

#include "lines.h"
#include "messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

int walkstatus = 0;
int removestatus = 0;

namespace {

bool quiet(const WalkContext *ctx)
{
    return (ctx->flags & WALK_QUIET) != 0;
}

// Under the quiet flag only a name that does not exist is no failure.
void statfailed(const WalkContext *ctx)
{
    if (quiet(ctx) && (errno == ENOENT || errno == ENOTDIR))
        return;
    warnmsg("stat %s:", ctx->path);
    walkstatus = 1;
}

// Under the quiet flag a directory that is there but cannot be read is still a
// failure: an operand left in place would otherwise pass for removed.
void openfailed(const WalkContext *ctx, const char *format)
{
    if (quiet(ctx)) {
        if (errno != ENOENT)
            walkstatus = 1;
        return;
    }
    warnmsg(format, ctx->path);
    walkstatus = 1;
}

// Opens the directory just examined. Without following links it must not be a link
// now, and in every case it must still be the directory examined: otherwise a
// directory swapped for a link between the two calls would take the walk (and
// whatever the callback does) outside the tree.
int opendirectory(int dirfd, const char *name, const struct stat *st, bool follows)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follows ? 0 : O_NOFOLLOW);
    int fd = openat(dirfd, name, flags);
    if (fd < 0)
        return -1;
    struct stat now;
    if (fstat(fd, &now) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    if (now.st_dev != st->st_dev || now.st_ino != st->st_ino) {
        close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

// Directory entries are read straight into a block of our own: a directory
// stream would examine the descriptor again and set its flags once more.
constexpr size_t DIRBLOCK = 32 * 1024;

struct BlockHolder {
    char *block = static_cast<char *>(needmalloc(DIRBLOCK));
    ~BlockHolder() { free(block); }
};

// Hands every entry of the open directory to the callback, one level deeper.
void readentries(int fd, const struct stat *st, void *data, WalkContext *ctx)
{
    size_t base = ctx->pathlen;
    if (base == 0 || ctx->path[base - 1] != '/')
        base += needstrlcpy(ctx->path + base, "/", sizeof ctx->path - base);
    int statflags = ctx->follow == 'L' ? 0 : AT_SYMLINK_NOFOLLOW;
    bool typeonly = (ctx->flags & WALK_TYPEONLY) && statflags != 0 && !(ctx->flags & WALK_ONEFS);
    BlockHolder holder;
    size_t fill = 0, at = 0;
    int readerror = 0;
    for (;;) {
        if (at >= fill) {
            ssize_t got = getdents64(fd, holder.block, DIRBLOCK);
            if (got <= 0) {
                readerror = got < 0 ? errno : 0;
                break;
            }
            fill = static_cast<size_t>(got);
            at = 0;
        }
        const struct dirent64 *entry = reinterpret_cast<const struct dirent64 *>(holder.block + at);
        at += entry->d_reclen;
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        ctx->pathlen = base + needstrlcpy(ctx->path + base, name, sizeof ctx->path - base);
        struct stat entrystat;
        if (typeonly && entry->d_type != DT_UNKNOWN && entry->d_type != DT_DIR) {
            // The caller needs only to know it is no directory: its call says the rest.
            entrystat = {};
            entrystat.st_mode = DTTOIF(entry->d_type);
        } else if (fstatat(fd, name, &entrystat, statflags) != 0) {
            statfailed(ctx);
            continue;
        }
        if ((ctx->flags & WALK_ONEFS) && entrystat.st_dev != st->st_dev)
            continue;
        ctx->depth++;
        ctx->entrydirfd = fd;
        ctx->entryname = name;
        ctx->entrystat = &entrystat;
        ctx->callback(fd, name, &entrystat, data, ctx);
        ctx->entrystat = nullptr;
        ctx->depth--;
    }
    ctx->path[base - 1] = '\0';
    ctx->pathlen = base - 1;
    // A directory that could not be read to its end is reported, not passed as whole.
    if (readerror != 0) {
        errno = readerror;
        openfailed(ctx, "readdir %s:");
    }
}

} // namespace

void walkpath(int dirfd, const char *name, void *data, WalkContext *ctx)
{
    if (dirfd == AT_FDCWD)
        ctx->pathlen = needstrlcpy(ctx->path, name, sizeof ctx->path);

    bool follows = ctx->follow == 'L' || (ctx->follow == 'H' && ctx->depth == 0);
    struct stat st;
    const struct stat *handed = ctx->entrystat;
    ctx->entrystat = nullptr;
    if (handed != nullptr && ctx->depth > 0 && dirfd == ctx->entrydirfd &&
        strcmp(name, ctx->entryname) == 0 && S_ISDIR(handed->st_mode)) {
        // The entry the walk has just examined: opening it checks that it is still that one.
        st = *handed;
    } else if (fstatat(dirfd, name, &st, follows ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        statfailed(ctx);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        ctx->callback(dirfd, name, &st, data, ctx);
        return;
    }
    // A directory met again (a link loop, or the operand handed back by its own
    // callback) is passed over silently.
    if (!ctx->visited.insert(VisitedDir{st.st_dev, st.st_ino}).second)
        return;

    if (ctx->depth == 0 && (ctx->flags & WALK_PREVISIT))
        ctx->callback(dirfd, name, &st, data, ctx);

    bool opened = true;
    if (ctx->maxdepth == 0 || ctx->depth + 1 < ctx->maxdepth) {
        int fd = opendirectory(dirfd, name, &st, follows);
        if (fd < 0) {
            openfailed(ctx, "open %s:");
            opened = false;
        } else {
            readentries(fd, &st, data, ctx);
            close(fd);
        }
    }
    if (ctx->depth != 0)
        return;
    if (opened && !(ctx->flags & WALK_PREVISIT))
        ctx->callback(dirfd, name, &st, data, ctx);
    ctx->visited.clear();
}

void removeentry(int dirfd, const char *name, const struct stat *st, void *, WalkContext *ctx)
{
    const char *format;
    if (ctx->maxdepth == 0 && S_ISDIR(st->st_mode)) {
        walkpath(dirfd, name, nullptr, ctx);
        if (unlinkat(dirfd, name, AT_REMOVEDIR) == 0)
            return;
        format = "rmdir %s:";
    } else {
        if (unlinkat(dirfd, name, 0) == 0)
            return;
        format = "unlink %s:";
    }
    int saved = errno;
    if (!quiet(ctx))
        warnmsg(format, ctx->path);
    if (!(quiet(ctx) && saved == ENOENT))
        removestatus = 1;
}
