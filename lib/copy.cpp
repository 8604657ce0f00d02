// The copy core: files by content, links as links, directories recursively,
// special files as nodes, and with -p or -a the times, owner and mode.
#include "copy.h"

#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "walk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unordered_map>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CopyOptions copyoptions = {};

namespace {

// Directories met during the copy of one operand: the sources entered (a second
// meeting through -L links is skipped) and the destinations filled (a source that
// is one of them would copy the copy into itself).
VisitedSet sourcedirs;
VisitedSet madedirs;

int failures = 0; // of the whole run, so that a copy can tell it had none of its own

void failed()
{
    copyoptions.status = 1;
    failures++;
}

bool follows(int depth)
{
    return copyoptions.follow == 'L' || (copyoptions.follow == 'H' && depth == 0);
}

mode_t processumask()
{
    static const mode_t mask = currentumask();
    return mask;
}

// With force, a destination in the way goes; a failure other than ENOENT is reported.
bool forceremove(const char *dst)
{
    if (!copyoptions.force || unlink(dst) == 0 || errno == ENOENT)
        return true;
    warnmsg("unlink %s:", dst);
    failed();
    return false;
}

// With hardlinks set: the first copy of each file with more than one name, by the
// source's device and inode, for the whole run.
struct FirstCopy {
    std::string path;
    struct timespec mtime;
    off_t size;
};
std::unordered_map<VisitedDir, FirstCopy, VisitedDirHash> firstcopies;

// A later name of a file copied before becomes a link to that copy; false when
// the file is to be copied. mv removes each source after its copy, so the last
// name left may be alone by then: its inode is still the one copied, which
// the unchanged modification time and size confirm.
bool linkedtofirst(const char *dst, const struct stat &st)
{
    if (!copyoptions.hardlinks || S_ISDIR(st.st_mode) || firstcopies.empty())
        return false;
    auto first = firstcopies.find(VisitedDir{st.st_dev, st.st_ino});
    if (first == firstcopies.end() || first->second.size != st.st_size ||
        first->second.mtime.tv_sec != st.st_mtim.tv_sec || first->second.mtime.tv_nsec != st.st_mtim.tv_nsec)
        return false;
    if (!forceremove(dst))
        return true;
    if (link(first->second.path.c_str(), dst) != 0) {
        warnmsg("link %s -> %s:", first->second.path.c_str(), dst);
        failed();
    }
    return true;
}

void rememberfirst(const char *dst, const struct stat &st, int before)
{
    if (copyoptions.hardlinks && !S_ISDIR(st.st_mode) && st.st_nlink > 1 && failures == before)
        firstcopies.emplace(VisitedDir{st.st_dev, st.st_ino}, FirstCopy{dst, st.st_mtim, st.st_size});
}


bool sameid(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the source directory is dst itself or a directory above it (dst's
// parent when dst does not exist yet): its copy would contain itself without end.
bool intoitself(const struct stat *src, const char *dst)
{
    int fd = open(dst, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        size_t end = strlen(dst);
        while (end > 1 && dst[end - 1] == '/')
            end--;
        while (end > 0 && dst[end - 1] != '/')
            end--;
        while (end > 1 && dst[end - 1] == '/')
            end--;
        std::string parent = end == 0 ? std::string(".") : std::string(dst, end);
        fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
    }
    struct stat here;
    if (fstat(fd, &here) != 0) {
        close(fd);
        return false;
    }
    for (;;) {
        if (sameid(here, *src)) {
            close(fd);
            return true;
        }
        int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        struct stat above;
        if (up < 0 || fstat(up, &above) != 0) {
            if (up >= 0)
                close(up);
            return false;
        }
        if (sameid(above, here)) { // the root is its own parent
            close(up);
            return false;
        }
        fd = up;
        here = above;
    }
}

// A regular file with holes (fewer blocks than its size, and a hole the file
// system reports before the end) is copied by its data alone, so that the copy
// keeps the holes; 1 when the file has none, else what copyfd would give.
int copysparse(int in, const char *src, int out, const char *dst, const struct stat *st)
{
    struct stat target;
    if (!S_ISREG(st->st_mode) || st->st_blocks * 512 >= st->st_size || fstat(out, &target) != 0 ||
        !S_ISREG(target.st_mode))
        return 1;
    off_t hole = lseek(in, 0, SEEK_HOLE);
    if (hole < 0 || hole >= st->st_size)
        return 1;
    std::vector<char> buffer(size_t(1) << 17);
    for (off_t data = 0;;) {
        data = lseek(in, data, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // nothing but a hole to the end
            warnmsg("read %s:", src);
            return -1;
        }
        hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0) {
            warnmsg("read %s:", src);
            return -1;
        }
        while (data < hole) {
            size_t want = size_t(hole - data) < buffer.size() ? size_t(hole - data) : buffer.size();
            ssize_t got = pread(in, buffer.data(), want, data);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                warnmsg("read %s:", src);
                return -1;
            }
            if (got == 0)
                break; // the file shrank while it was copied
            for (ssize_t done = 0; done < got;) {
                ssize_t put = pwrite(out, buffer.data() + done, size_t(got - done), data + done);
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0) {
                    warnmsg("write %s:", dst);
                    return -2;
                }
                done += put;
            }
            data += got;
        }
        data = hole;
    }
    // A hole at the end has no data to write: the size makes it.
    off_t end = lseek(in, 0, SEEK_END);
    if (end < 0 || ftruncate(out, end) != 0) {
        warnmsg("write %s:", dst);
        return -2;
    }
    return 0;
}

// The contents of in to out: inside the kernel where it can, else through copyfd,
// which also confirms the end of the input (files of some file systems claim a size
// they do not have) and names the failing side.
int copycontents(int in, const char *src, int out, const char *dst, const struct stat *st)
{
    // The device of a source whose file system the kernel would not copy from
    // (to the destinations of this run), so that each file does not ask again.
    static dev_t refused = static_cast<dev_t>(-1);
    int sparse = copysparse(in, src, out, dst, st);
    if (sparse != 1)
        return sparse;
    if (S_ISREG(st->st_mode) && st->st_size > 0 && st->st_dev != refused) {
        for (bool first = true;; first = false) {
            ssize_t moved = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (moved > 0)
                continue;
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved < 0 && first && (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS))
                refused = st->st_dev;
            break; // the end, or a case the kernel cannot do: copyfd goes on from here
        }
    }
    return copyfd(in, src, out, dst);
}

// Times, owner and mode of a finished copy (-p and -a), by descriptor when one is open.
void copyattributes(int fd, const char *dst, const struct stat *st)
{
    struct timespec times[2] = {st->st_atim, st->st_mtim};
    int r = fd >= 0 ? futimens(fd, times) : utimensat(AT_FDCWD, dst, times, AT_SYMLINK_NOFOLLOW);
    if (r != 0) {
        warnmsg("utimensat %s:", dst);
        failed();
    }
    if (S_ISLNK(st->st_mode)) {
        if (lchown(dst, st->st_uid, st->st_gid) != 0) {
            warnmsg("lchown %s:", dst);
            failed();
        }
        return;
    }
    mode_t mode = st->st_mode & 07777;
    r = fd >= 0 ? fchown(fd, st->st_uid, st->st_gid) : chown(dst, st->st_uid, st->st_gid);
    if (r != 0) {
        warnmsg("chown %s:", dst);
        failed();
        mode &= ~(S_ISUID | S_ISGID);
    }
    r = fd >= 0 ? fchmod(fd, mode) : chmod(dst, mode);
    if (r != 0) {
        warnmsg("chmod %s:", dst);
        failed();
    }
}

bool keepattributes()
{
    return copyoptions.archive || copyoptions.preserve;
}

void copylink(const char *src, const char *dst, const struct stat *st)
{
    char target[4096];
    ssize_t length = readlink(src, target, sizeof target - 1);
    if (length < 0) {
        warnmsg("readlink %s:", src);
        failed();
        return;
    }
    target[length] = '\0';
    if (!forceremove(dst))
        return;
    if (symlink(target, dst) != 0) {
        warnmsg("symlink %s -> %s:", dst, target);
        failed();
        return;
    }
    if (keepattributes())
        copyattributes(-1, dst, st);
}

void copydirectory(const char *src, const char *dst, const struct stat *st, int depth)
{
    if (!copyoptions.recursive) {
        warnmsg("%s is a directory\n", src);
        failed();
        return;
    }
    if (depth == 0 && intoitself(st, dst)) {
        warnmsg("%s -> %s: directory into itself\n", src, dst);
        failed();
        return;
    }
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follows(depth) ? 0 : O_NOFOLLOW);
    int fd = open(src, flags);
    struct stat opened;
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !sameid(opened, *st))) {
        close(fd);
        fd = -1;
        errno = ESTALE; // no longer the directory examined
    }
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0)
            close(fd);
        warnmsg("opendir %s:", src);
        failed();
        return;
    }
    if (madedirs.count(VisitedDir{st->st_dev, st->st_ino})) {
        closedir(dir);
        warnmsg("%s -> %s: directory into itself\n", src, dst);
        failed();
        return;
    }
    if (!sourcedirs.insert(VisitedDir{st->st_dev, st->st_ino}).second) {
        closedir(dir); // met again through a link: already copied
        return;
    }

    // The owner may write and search the new directory while it is filled, so a
    // read-only source can be copied; its own mode comes after the contents.
    bool made = mkdir(dst, (st->st_mode & 0777) | S_IRWXU) == 0;
    int saved = errno;
    struct stat target;
    bool usable = lstat(dst, &target) == 0 && S_ISDIR(target.st_mode);
    if (!usable) {
        // An existing destination that is no directory cannot be filled; nor can a
        // link to one, which would carry the tree wherever whoever made it chose.
        errno = made ? errno : saved;
        warnmsg(made ? "stat %s:" : "mkdir %s:", dst);
        failed();
        closedir(dir);
        return;
    }
    if (!made && saved != EEXIST) {
        errno = saved;
        warnmsg("mkdir %s:", dst);
        failed();
        closedir(dir);
        return;
    }
    madedirs.insert(VisitedDir{target.st_dev, target.st_ino});
    // A umask that takes the owner's bits would still keep the contents out.
    bool widened = made && (target.st_mode & S_IRWXU) != S_IRWXU;
    if (widened && chmod(dst, (target.st_mode & 0777) | S_IRWXU) != 0) {
        warnmsg("chmod %s:", dst);
        failed();
    }

    // On the heap: one level of the recursion per directory, and a tree may be
    // deep enough for 8 KiB a level to overflow the stack.
    std::vector<char> buffers(2 * 4096);
    char *srcpath = buffers.data(), *dstpath = buffers.data() + 4096;
    size_t srclen = strlen(src), dstlen = strlen(dst);
    const char *srcsep = srclen > 0 && src[srclen - 1] == '/' ? "" : "/";
    const char *dstsep = dstlen > 0 && dst[dstlen - 1] == '/' ? "" : "/";
    for (;;) {
        errno = 0;
        struct dirent *entry = readdir(dir);
        if (entry == nullptr) {
            // A directory not read to its end is no whole copy (mv would remove it).
            if (errno != 0) {
                warnmsg("readdir %s:", src);
                failed();
            }
            break;
        }
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        needstrlcpy(srcpath, src, 4096);
        needstrlcat(srcpath, srcsep, 4096);
        needstrlcat(srcpath, name, 4096);
        needstrlcpy(dstpath, dst, 4096);
        needstrlcat(dstpath, dstsep, 4096);
        needstrlcat(dstpath, name, 4096);
        checkedapply(srcpath, dstpath, copyentry, depth + 1);
    }
    closedir(dir);

    if (keepattributes()) {
        copyattributes(-1, dst, st);
    } else if (made && ((st->st_mode & S_IRWXU) != S_IRWXU || widened)) {
        if (chmod(dst, st->st_mode & 0777 & ~processumask()) != 0) {
            warnmsg("chmod %s:", dst);
            failed();
        }
    }
}

void copynode(const char *dst, const struct stat *st)
{
    if (!forceremove(dst))
        return;
    if (mknod(dst, (st->st_mode & S_IFMT) | (st->st_mode & 0777), st->st_rdev) != 0) {
        warnmsg("mknod %s:", dst);
        failed();
        return;
    }
    if (keepattributes())
        copyattributes(-1, dst, st);
}

void copyfile(const char *src, const char *dst, const struct stat *st, int depth)
{
    int in = open(src, O_RDONLY | O_CLOEXEC | (follows(depth) ? 0 : O_NOFOLLOW));
    if (in < 0) {
        warnmsg("open %s:", src);
        failed();
        return;
    }
    // Permission bits only: a set-id bit belongs on a copy only with -p, after its owner.
    mode_t mode = st->st_mode & 0777;
    int out = open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0 && copyoptions.force) {
        if (unlink(dst) != 0 && errno != ENOENT) {
            warnmsg("unlink %s:", dst);
            failed();
            close(in);
            return;
        }
        out = open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    }
    if (out < 0) {
        warnmsg("creat %s:", dst);
        failed();
        close(in);
        return;
    }
    if (copycontents(in, src, out, dst, st) != 0)
        failed();
    else if (keepattributes())
        copyattributes(out, dst, st);
    close(in);
    if (close(out) != 0) {
        warnmsg("close %s:", dst);
        failed();
    }
}

} // namespace

int copyentry(const char *src, const char *dst, int depth)
{
    if (depth == 0) {
        sourcedirs.clear();
        madedirs.clear();
    }
    struct stat st;
    if ((follows(depth) ? stat(src, &st) : lstat(src, &st)) != 0) {
        warnmsg("stat %s:", src);
        failed();
        return 0;
    }
    if (copyoptions.verbose)
        printf("%s -> %s\n", src, dst);

    if (linkedtofirst(dst, st))
        return 0;
    int before = failures;
    if (S_ISLNK(st.st_mode))
        copylink(src, dst, &st);
    else if (S_ISDIR(st.st_mode))
        copydirectory(src, dst, &st, depth);
    else if (S_ISREG(st.st_mode) || !(copyoptions.archive || copyoptions.recursive))
        copyfile(src, dst, &st, depth);
    else // a tree copy recreates FIFOs, devices and sockets instead of reading them
        copynode(dst, &st);
    rememberfirst(dst, st, before);
    return 0;
}

void sourcesinto(int count, char **operands, CopyOperation operation)
{
    struct stat st;
    if (count == 2 && (stat(operands[1], &st) != 0 || !S_ISDIR(st.st_mode))) {
        checkedapply(operands[0], operands[1], operation, 0);
        return;
    }
    const char *dir = count == 1 ? "." : operands[count - 1];
    int sources = count == 1 ? 1 : count - 1;
    size_t dirlen = strlen(dir);
    const char *format = dirlen > 0 && dir[dirlen - 1] == '/' ? "%s%.*s" : "%s/%.*s";
    char dst[4096];
    for (int i = 0; i < sources; i++) {
        const char *src = operands[i];
        // The last component, trailing slashes left out ("/" stays "/").
        size_t end = strlen(src);
        while (end > 1 && src[end - 1] == '/')
            end--;
        size_t start = end;
        while (start > 0 && src[start - 1] != '/')
            start--;
        if (start == end && end > 0)
            start = end - 1;
        int baselen = static_cast<int>(end - start);
        int n = snprintf(dst, sizeof dst, format, dir, baselen, src + start);
        if (n < 0 || static_cast<size_t>(n) >= sizeof dst)
            fatalmsg("%s/%.*s: filename too long\n", dir, baselen, src + start);
        checkedapply(src, dst, operation, 0);
    }
}

void checkedapply(const char *src, const char *dst, CopyOperation operation, int depth)
{
    struct stat a, b;
    if (stat(dst, &b) == 0 && stat(src, &a) == 0 && sameid(a, b))
        fatalmsg("%s -> %s: same file\n", src, dst);
    if (operation(src, dst, depth) < 0)
        fatalmsg("%s -> %s:", src, dst);
}

int makepath(const char *path, mode_t mode, mode_t parentmode)
{
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        errno = ENOTDIR;
        warnmsg("%s:", path);
        return -1;
    }
    char copy[4096];
    needstrlcpy(copy, path, sizeof copy);
    for (char *p = copy + 1; *p != '\0'; p++) {
        if (*p != '/')
            continue;
        *p = '\0';
        if (mkdir(copy, parentmode) != 0 && errno != EEXIST) {
            warnmsg("mkdir %s:", copy);
            return -1;
        }
        *p = '/';
    }
    if (mkdir(copy, mode) == 0)
        return 0;
    int saved = errno;
    if (saved == EEXIST && stat(copy, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    errno = saved;
    warnmsg("mkdir %s:", copy);
    return -1;
}
