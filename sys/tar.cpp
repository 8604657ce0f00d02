// tar: create, list and extract ustar archives, optionally through a compressor.
//   usage: tar [-C dir] [-J | -Z | -a | -j | -z] -x [-m | -t] [-f file] [file ...]
//          tar [-C dir] [-J | -Z | -a | -j | -z] [-h] -c path ... [-f file]
//   -c -t -x  create, list, extract (the last one wins)
//   -C dir    change to dir once the archive is open
//   -f file   the archive; "-" or nothing: the standard stream
//   -J -Z -a -j -z  through xz, compress, lzma, bzip2 or gzip
//   -h        create: follow symbolic links
//   -m        extract: leave modification times
//   -v        print each name
//
// Extraction never changes anything outside the target directory: names with
// ".." are refused, leading slashes dropped, and no path is followed through a
// symbolic link this run made.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "accounts.h"
#include "lines.h"
#include "messages.h"
#include "names.h"
#include "numbers.h"
#include "options.h"
#include "ustar.h"
#include "walk.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-C dir] [-J | -Z | -a | -j | -z] -x [-m | -t] [-f file] [file ...]\n"
             "       %s [-C dir] [-J | -Z | -a | -j | -z] [-h] -c path ... [-f file]\n",
             progname, progname);
}

struct Compressor {
    char letter;
    const char *program;
};

constexpr Compressor compressors[] = {
    {'J', "xz"}, {'Z', "compress"}, {'a', "lzma"}, {'j', "bzip2"}, {'z', "gzip"},
};

// Archive I/O goes in pieces of this size; file data too.
constexpr size_t IOSIZE = 1 << 20;

int status = 0;
bool verbose = false;
bool keeptimes = false; // -m
// On a terminal, names are written so that they cannot send it control sequences.
NameStyle outstyle = NameStyle::raw;
NameStyle errstyle = NameStyle::raw;

void printname(FILE *stream, const char *name)
{
    putname(stream, name, strlen(name), stream == stderr ? errstyle : outstyle);
    putc_unlocked('\n', stream);
}

// The compressor or decompressor child and the tar end of its pipe.
struct Child {
    pid_t pid = -1;
    const char *program = nullptr;
};

// Starts program with the one argument; in compress mode its input is the pipe and
// its output the archive, else the other way round. The tar end of the pipe.
int startchild(Child &child, int archive, const char *program, bool compress)
{
    int ends[2];
    if (pipe(ends) != 0)
        fatalmsg("pipe:");
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0)
        fatalmsg("fork:");
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (compress) {
            dup2(archive, 1);
            dup2(ends[0], 0);
        } else {
            dup2(archive, 0);
            dup2(ends[1], 1);
        }
        close(ends[0]);
        close(ends[1]);
        const char *argument = compress ? "-cf" : "-cd";
        execlp(program, program, argument, static_cast<char *>(nullptr));
        warnmsg("execlp %s:", program);
        _exit(1);
    }
    child.pid = pid;
    child.program = program;
    close(compress ? ends[0] : ends[1]);
    return compress ? ends[1] : ends[0];
}

// A compressor that failed or was killed makes the run fail.
void waitchild(const Child &child)
{
    if (child.pid < 0)
        return;
    int wstatus;
    while (waitpid(child.pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            warnmsg("waitpid %s:", child.program);
            status = 1;
            return;
        }
    }
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) != 0) {
        warnmsg("%s exited with status %d\n", child.program, WEXITSTATUS(wstatus));
        status = 1;
    } else if (WIFSIGNALED(wstatus)) {
        warnmsg("%s was killed by signal %d\n", child.program, WTERMSIG(wstatus));
        status = 1;
    }
}

// ---- creating ----

struct Writer {
    int fd = -1;
    std::vector<char> buffer;
    size_t fill = 0;
    bool isregular = false;
    dev_t device = 0;
    ino_t inode = 0;
    FILE *names = stdout; // where -v goes: never into an archive on standard output
    int follow = 'P';
};

void flushout(Writer &w)
{
    if (w.fill == 0)
        return;
    if (writefull(w.fd, w.buffer.data(), w.fill) != static_cast<ssize_t>(w.fill))
        fatalmsg("write:");
    w.fill = 0;
}

// Room for n more bytes (n at most the buffer's size).
char *room(Writer &w, size_t n)
{
    if (w.buffer.size() - w.fill < n)
        flushout(w);
    return w.buffer.data() + w.fill;
}

void zeros(Writer &w, uint64_t n)
{
    while (n > 0) {
        size_t piece = n < w.buffer.size() ? static_cast<size_t>(n) : w.buffer.size();
        memset(room(w, piece), 0, piece);
        w.fill += piece;
        n -= piece;
    }
}

void putnumber(char *block, TarField field, uint64_t value)
{
    if (!putoctal(block, field, value))
        fatalmsg("snprintf: input number too large\n");
}

void putfield(char *block, TarField field, const char *text)
{
    needstrlcpy(block + field.offset, text, field.length);
}

// The file's data, exactly size bytes of it: a file that shrank is padded with
// zeros, one that grew is cut, so the archive stays readable either way.
void writedata(Writer &w, int fd, const char *path, uint64_t size)
{
    uint64_t left = size;
    bool grew = false;
    bool failed = false;
    bool probed = false; // the last read asked for more than was left
    while (left > 0) {
        char *p = room(w, 1);
        size_t space = w.buffer.size() - w.fill;
        size_t want = left < space ? static_cast<size_t>(left) : space;
        // On the last piece one byte more is asked for, to see a file that grew.
        size_t ask = want == left && want < space ? want + 1 : want;
        ssize_t n = read(fd, p, ask);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            warnmsg("read %s:", path);
            failed = true;
            break;
        }
        if (n == 0)
            break;
        if (static_cast<size_t>(n) > want) {
            grew = true;
            n = static_cast<ssize_t>(want);
        }
        w.fill += static_cast<size_t>(n);
        left -= static_cast<uint64_t>(n);
        probed = ask > want;
    }
    if (left == 0 && !grew && !probed) {
        char probe;
        ssize_t more;
        while ((more = read(fd, &probe, 1)) < 0 && errno == EINTR) {
        }
        grew = more > 0;
    }
    if (left > 0) {
        if (!failed)
            warnmsg("%s: file shrank while being archived; padded with zeros\n", path);
        zeros(w, left);
        status = 1;
    } else if (grew) {
        warnmsg("%s: file grew while being archived; cut to its first %llu bytes\n", path,
                static_cast<unsigned long long>(size));
        status = 1;
    }
    zeros(w, (TARBLOCK - size % TARBLOCK) % TARBLOCK);
}

// One member from the walk's status, its data opened relative to the walk's directory.
void writeentry(Writer &w, int dirfd, const char *name, const struct stat *st, const char *path)
{
    if (w.isregular && st->st_dev == w.device && st->st_ino == w.inode) {
        warnmsg("ignoring %s\n", path);
        return;
    }
    char *block = room(w, TARBLOCK);
    memset(block, 0, TARBLOCK);
    putfield(block, TAR_NAME, path);
    putnumber(block, TAR_MODE, st->st_mode & 0777);
    putnumber(block, TAR_UID, static_cast<uint32_t>(st->st_uid));
    putnumber(block, TAR_GID, static_cast<uint32_t>(st->st_gid));
    putnumber(block, TAR_SIZE, 0);
    putnumber(block, TAR_MTIME, static_cast<uint32_t>(st->st_mtime));
    memcpy(block + TAR_MAGIC.offset, "ustar", 6);
    memcpy(block + TAR_VERSION.offset, "00", 2);
    if (const char *user = usernameof(st->st_uid))
        putfield(block, TAR_UNAME, user);
    if (const char *group = groupnameof(st->st_gid))
        putfield(block, TAR_GNAME, group);

    int fd = -1;
    uint64_t size = 0;
    char type = '\0';
    switch (st->st_mode & S_IFMT) {
    case S_IFREG: {
        type = '0';
        size = static_cast<uint64_t>(st->st_size);
        putnumber(block, TAR_SIZE, size);
        // Not blocking: a file swapped for a FIFO since the walk saw it reads as empty.
        int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (w.follow == 'L' ? 0 : O_NOFOLLOW);
        fd = openat(dirfd, name, flags);
        if (fd < 0)
            fatalmsg("open %s:", path);
        break;
    }
    case S_IFDIR:
        type = '5';
        break;
    case S_IFLNK: {
        type = '2';
        char target[TAR_LINKNAME.length + 1];
        ssize_t n = readlinkat(dirfd, name, target, sizeof target);
        if (n < 0)
            fatalmsg("readlink %s:", path);
        // A target that does not fit ends the run like a long name, never cut.
        if (static_cast<size_t>(n) >= TAR_LINKNAME.length)
            fatalmsg("strlcpy: input string too long\n");
        memcpy(block + TAR_LINKNAME.offset, target, static_cast<size_t>(n));
        break;
    }
    case S_IFCHR:
    case S_IFBLK:
        type = S_ISCHR(st->st_mode) ? '3' : '4';
        putnumber(block, TAR_DEVMAJOR, static_cast<uint32_t>(major(st->st_rdev)));
        putnumber(block, TAR_DEVMINOR, static_cast<uint32_t>(minor(st->st_rdev)));
        break;
    case S_IFIFO:
        type = '6';
        break;
    default:
        break;
    }
    block[TAR_TYPEFLAG.offset] = type;
    setchecksum(block);
    w.fill += TARBLOCK;
    if (fd >= 0) {
        writedata(w, fd, path, size);
        close(fd);
    }
}

void archiveentry(int dirfd, const char *name, const struct stat *st, void *data, WalkContext *ctx)
{
    Writer &w = *static_cast<Writer *>(data);
    writeentry(w, dirfd, name, st, ctx->path);
    if (verbose)
        printname(w.names, ctx->path);
    if (S_ISDIR(st->st_mode))
        walkpath(dirfd, name, data, ctx);
}

int create(int archive, const char *program, const char *directory, int count, char **paths,
           int follow)
{
    Writer w;
    w.fd = archive;
    w.follow = follow;
    w.buffer.resize(IOSIZE);
    struct stat st;
    // The archive's identity, so that it is never archived into itself, even
    // when it is a regular file on standard output.
    if (fstat(archive, &st) == 0 && S_ISREG(st.st_mode)) {
        w.isregular = true;
        w.device = st.st_dev;
        w.inode = st.st_ino;
    }
    if (archive == 1)
        w.names = stderr;
    Child child;
    if (program != nullptr) {
        // A compressor that dies makes the writes fail with "write:", not kill tar.
        signal(SIGPIPE, SIG_IGN);
        w.fd = startchild(child, archive, program, true);
    }
    if (chdir(directory) != 0)
        fatalmsg("chdir %s:", directory);

    WalkContext ctx{};
    ctx.callback = archiveentry;
    ctx.follow = follow;
    ctx.flags = WALK_PREVISIT;
    for (int i = 0; i < count; i++)
        walkpath(AT_FDCWD, paths[i], &w, &ctx);
    zeros(w, 2 * TARBLOCK);
    flushout(w);
    if (program != nullptr) {
        close(w.fd);
        waitchild(child);
    }
    return walkstatus | status;
}

// ---- reading ----

struct Reader {
    int fd = -1;
    std::vector<char> buffer;
    size_t start = 0;
    size_t end = 0;
    bool ended = false;
    bool seekable = false;
    off_t filesize = 0;
    off_t offset = 0; // the file position that the buffer's end stands for
};

// A member that is being written under a temporary name, removed when the run ends early.
struct PendingFile {
    int dirfd = -1;
    std::string name;
};

PendingFile pending;

void removepending()
{
    if (pending.dirfd >= 0 && !pending.name.empty())
        unlinkat(pending.dirfd, pending.name.c_str(), 0);
}

[[noreturn]] void archiveended()
{
    fatalmsg("unexpected end of archive\n");
}

// Reads more input after what is buffered; false at the end of the input.
bool fillbuffer(Reader &r)
{
    if (r.ended)
        return false;
    if (r.start == r.end) {
        r.start = r.end = 0;
    } else if (r.buffer.size() - r.end < TARBLOCK) {
        memmove(r.buffer.data(), r.buffer.data() + r.start, r.end - r.start);
        r.end -= r.start;
        r.start = 0;
    }
    for (;;) {
        ssize_t n = read(r.fd, r.buffer.data() + r.end, r.buffer.size() - r.end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fatalmsg("read:");
        if (n == 0) {
            r.ended = true;
            return false;
        }
        r.end += static_cast<size_t>(n);
        r.offset += n;
        return true;
    }
}

// The next whole block, or null when the input ends at a block boundary.
const char *nextblock(Reader &r)
{
    while (r.end - r.start < TARBLOCK) {
        if (!fillbuffer(r)) {
            if (r.end != r.start)
                archiveended();
            return nullptr;
        }
    }
    const char *block = r.buffer.data() + r.start;
    r.start += TARBLOCK;
    return block;
}

// Up to want buffered bytes, reading more when none are; count 0 at the end of input.
const char *takebytes(Reader &r, uint64_t want, size_t *count)
{
    if (r.start == r.end && !fillbuffer(r)) {
        *count = 0;
        return nullptr;
    }
    size_t have = r.end - r.start;
    size_t n = want < have ? static_cast<size_t>(want) : have;
    const char *p = r.buffer.data() + r.start;
    r.start += n;
    *count = n;
    return p;
}

uint64_t roundblocks(uint64_t size)
{
    return (size + TARBLOCK - 1) / TARBLOCK * TARBLOCK;
}

// Passes over n bytes of the archive: by seeking where it can.
void skipbytes(Reader &r, uint64_t n)
{
    size_t have = r.end - r.start;
    if (n <= have) {
        r.start += static_cast<size_t>(n);
        return;
    }
    n -= have;
    r.start = r.end = 0;
    if (r.seekable && n > r.buffer.size()) {
        // A seek past the end succeeds, so the size says whether the data is all there.
        if (r.offset + static_cast<off_t>(n) > r.filesize)
            archiveended();
        if (lseek(r.fd, static_cast<off_t>(n), SEEK_CUR) >= 0) {
            r.offset += static_cast<off_t>(n);
            return;
        }
    }
    while (n > 0) {
        size_t count;
        takebytes(r, n, &count);
        if (count == 0)
            archiveended();
        n -= count;
    }
}

uint64_t readnumber(const char *block, TarField field)
{
    uint64_t value;
    if (!readoctal(block, field, &value)) {
        char text[TAR_SIZE.length + 1];
        fieldtext(block, field, text);
        fatalmsg("strtol %s: invalid number\n", text);
    }
    return value;
}

// ---- extracting ----

// A directory made or met by a directory member: its mode and time are set
// once its contents are in.
struct DirTime {
    std::string path;
    time_t mtime;
    mode_t mode;
    dev_t device;
    ino_t inode;
};

struct Extraction {
    int root = -1;   // the target directory
    int slash = -1;  // "/", where absolute link targets of earlier links start
    VisitedSet madelinks; // the symbolic links this run made
    std::vector<DirTime> dirs;
    std::string parentpath; // the directory that the last member went into
    int parentfd = -1;
    uid_t newuid = 0; // the owner and group of a new file in that directory
    gid_t newgid = 0;
    bool warnedslash = false;
    bool isroot = false;
    mode_t umask = 0;
    unsigned tempcount = 0;
};

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// Why a path cannot be used: it climbs through a link this run made.
constexpr int REFUSED = -2;

int walkinto(Extraction &x, int dirfd, std::string_view path, bool create, int depth);

// Steps from dirfd into the directory called name. A missing one is made when
// create is set; a symbolic link this run made is refused; one that was there
// before is followed, its target resolved the same way.
int stepinto(Extraction &x, int dirfd, const std::string &name, bool create, int depth)
{
    for (int attempt = 0;; attempt++) {
        int fd = openat(dirfd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && create && attempt == 0 &&
                (mkdirat(dirfd, name.c_str(), 0777) == 0 || errno == EEXIST))
                continue;
            return -1;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            int saved = errno;
            close(fd);
            errno = saved;
            return -1;
        }
        if (S_ISDIR(st.st_mode))
            return fd;
        if (!S_ISLNK(st.st_mode)) {
            close(fd);
            errno = ENOTDIR;
            return -1;
        }
        if (x.madelinks.count(VisitedDir{st.st_dev, st.st_ino}) != 0) {
            close(fd);
            return REFUSED;
        }
        std::string target(4096, '\0');
        ssize_t n = readlinkat(fd, "", target.data(), target.size());
        int saved = errno;
        close(fd);
        if (n < 0) {
            errno = saved;
            return -1;
        }
        if (depth >= 40) {
            errno = ELOOP;
            return -1;
        }
        target.resize(static_cast<size_t>(n));
        return walkinto(x, target[0] == '/' ? x.slash : dirfd, target, false, depth + 1);
    }
}

// Opens the directory at path relative to dirfd, component by component.
int walkinto(Extraction &x, int dirfd, std::string_view path, bool create, int depth)
{
    int cur = openat(dirfd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (cur < 0)
        return -1;
    while (!path.empty()) {
        size_t cut = path.find('/');
        std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        if (part.empty() || part == ".")
            continue;
        int next;
        if (part == "..")
            next = openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        else
            next = stepinto(x, cur, std::string(part), create, depth);
        int saved = errno;
        close(cur);
        errno = saved;
        if (next < 0)
            return next;
        cur = next;
    }
    return cur;
}

// A member name split into its directory and last component, leading slashes off.
struct MemberPath {
    std::string shown; // the name as it is made, for messages
    std::string parent;
    std::string last;
    bool climbs = false; // a ".." component
};

MemberPath splitmember(Extraction &x, const char *name)
{
    MemberPath m;
    const char *p = name;
    while (*p == '/')
        p++;
    if (p != name && !x.warnedslash) {
        warnmsg("removing leading \"/\" from member names\n");
        x.warnedslash = true;
    }
    m.shown = *p == '\0' ? "." : p;
    std::string_view rest(m.shown);
    while (rest.size() > 1 && rest.back() == '/')
        rest.remove_suffix(1);
    size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos) {
        m.last = rest;
    } else {
        m.parent = rest.substr(0, slash);
        m.last = rest.substr(slash + 1);
    }
    for (std::string_view v(m.shown); !v.empty();) {
        size_t cut = v.find('/');
        if (v.substr(0, cut) == "..")
            m.climbs = true;
        v = cut == std::string_view::npos ? std::string_view() : v.substr(cut + 1);
    }
    return m;
}

// The descriptor of the member's directory, kept while members stay in it; a
// member changes only entries inside its own directory, so the kept one stays sound.
int memberdir(Extraction &x, const MemberPath &m)
{
    if (x.parentfd >= 0 && x.parentpath == m.parent)
        return x.parentfd;
    if (x.parentfd >= 0)
        close(x.parentfd);
    x.parentfd = -1;
    int fd = walkinto(x, x.root, m.parent, true, 0);
    if (fd < 0)
        return fd;
    x.parentfd = fd;
    x.parentpath = m.parent;
    // The owner a new file gets here, so that a chown to it can be left out.
    struct stat st;
    x.newuid = geteuid();
    x.newgid = getegid();
    if (fstat(fd, &st) != 0)
        x.newuid = static_cast<uid_t>(-1);
    else if (st.st_mode & S_ISGID)
        x.newgid = st.st_gid;
    return fd;
}

void refuse(const char *name, const char *reason)
{
    warnmsg("ignoring %s: %s\n", name, reason);
    status = 1;
}

// The name's old entry goes, as remove does it; a failure is only a warning.
void removeold(int dirfd, const char *last, const char *shown)
{
    if (unlinkat(dirfd, last, 0) == 0)
        return;
    if (errno == EISDIR && unlinkat(dirfd, last, AT_REMOVEDIR) == 0)
        return;
    if (errno != ENOENT)
        warnmsg("remove %s:", shown);
}

// The header's numbers for one member, all read before anything is made.
struct Member {
    char type;
    mode_t mode; // permission bits only: type bits from a header never reach the calls
    uid_t uid;
    gid_t gid;
    time_t mtime;
    dev_t device;
    uint64_t size;
};

void settimes(int dirfd, const char *last, const char *shown, const Member &m)
{
    if (keeptimes)
        return;
    struct timespec times[2] = {{m.mtime, 0}, {m.mtime, 0}};
    if (utimensat(dirfd, last, times, AT_SYMLINK_NOFOLLOW) != 0)
        warnmsg("utimensat %s:", shown);
}

// Mode without following a link; where the C library cannot do that, only after
// making sure the name is no link.
int chmodnofollow(int dirfd, const char *last, mode_t mode)
{
    if (fchmodat(dirfd, last, mode, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    if (errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS)
        return -1;
    struct stat st;
    if (fstatat(dirfd, last, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    return fchmodat(dirfd, last, mode, 0);
}

// Writes the member's data into fd; false when the archive ends first.
bool copydata(Reader &r, int fd, uint64_t size)
{
    uint64_t left = size;
    while (left > 0) {
        size_t count;
        const char *p = takebytes(r, left, &count);
        if (count == 0)
            return false;
        if (writefull(fd, p, count) != static_cast<ssize_t>(count))
            fatalmsg("write:");
        left -= count;
    }
    uint64_t pad = roundblocks(size) - size;
    while (pad > 0) {
        size_t count;
        takebytes(r, pad, &count);
        if (count == 0)
            return false;
        pad -= count;
    }
    return true;
}

void extractfile(Extraction &x, Reader &r, int dirfd, const MemberPath &mp, const Member &m)
{
    const char *last = mp.last.c_str();
    const char *shown = mp.shown.c_str();
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // A mode that the umask leaves whole and a change of owner cannot clear is
    // given at creation, which saves the chmod.
    bool exact = (m.mode & 07000) == 0 && (m.mode & x.umask) == 0;
    mode_t createmode = exact ? m.mode : 0600;
    int fd = openat(dirfd, last, flags, createmode);
    std::string temp;
    if (fd < 0 && errno == EEXIST) {
        struct stat st;
        if (fstatat(dirfd, last, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            // A good file is replaced only by a whole one: the data goes under a
            // temporary name first.
            for (int tries = 0; tries < 100 && fd < 0; tries++) {
                temp = ".tar" + std::to_string(getpid()) + "." + std::to_string(x.tempcount++);
                fd = openat(dirfd, temp.c_str(), flags, createmode);
                if (fd < 0 && errno != EEXIST)
                    break;
            }
            if (fd >= 0) {
                pending.dirfd = dirfd;
                pending.name = temp;
            }
        } else {
            removeold(dirfd, last, shown);
            fd = openat(dirfd, last, flags, createmode);
        }
    }
    if (fd < 0)
        fatalmsg("open %s:", shown);
    if (!copydata(r, fd, m.size))
        archiveended();
    if (!keeptimes) {
        struct timespec times[2] = {{m.mtime, 0}, {m.mtime, 0}};
        if (futimens(fd, times) != 0)
            warnmsg("utimensat %s:", shown);
    }
    if (x.isroot && (m.uid != x.newuid || m.gid != x.newgid) && fchown(fd, m.uid, m.gid) != 0)
        warnmsg("chown %s:", shown);
    if (!exact && fchmod(fd, m.mode) != 0)
        fatalmsg("fchmod %s:", shown);
    if (close(fd) != 0)
        fatalmsg("write:");
    if (!temp.empty()) {
        if (renameat(dirfd, temp.c_str(), dirfd, last) != 0)
            fatalmsg("rename %s:", shown);
        pending = PendingFile();
    }
}

// Creates a node with make, removing what holds the name when it exists.
template <class Make>
bool makenode(int dirfd, const MemberPath &mp, Make make)
{
    if (make() == 0)
        return true;
    if (errno != EEXIST)
        return false;
    removeold(dirfd, mp.last.c_str(), mp.shown.c_str());
    return make() == 0;
}

void extractdir(Extraction &x, int dirfd, const MemberPath &mp, const Member &m)
{
    const char *last = mp.last.c_str();
    const char *shown = mp.shown.c_str();
    // Made writable for its own contents; its mode comes once they are in.
    mode_t mode = (m.mode & 0777) | 0700;
    if (mkdirat(dirfd, last, mode) != 0) {
        if (errno != EEXIST)
            fatalmsg("mkdir %s:", shown);
        removeold(dirfd, last, shown);
        if (mkdirat(dirfd, last, mode) != 0 && errno != EEXIST)
            fatalmsg("mkdir %s:", shown);
    }
    struct stat st;
    if (fstatat(dirfd, last, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        fatalmsg("mkdir %s:", shown);
    }
    x.dirs.push_back(DirTime{mp.shown, m.mtime, m.mode, st.st_dev, st.st_ino});
    if (x.isroot && fchownat(dirfd, last, m.uid, m.gid, AT_SYMLINK_NOFOLLOW) != 0)
        warnmsg("chown %s:", shown);
}

void extractlink(Extraction &x, int dirfd, const MemberPath &mp, const char *target)
{
    MemberPath tp = splitmember(x, target);
    if (tp.climbs) {
        refuse(mp.shown.c_str(), "link target holds \"..\"");
        return;
    }
    int tdir = walkinto(x, x.root, tp.parent, false, 0);
    if (tdir == REFUSED) {
        refuse(mp.shown.c_str(), "link target is reached through a link from this archive");
        return;
    }
    Fd hold(tdir);
    bool made = tdir >= 0 && makenode(dirfd, mp, [&] {
                    return linkat(tdir, tp.last.c_str(), dirfd, mp.last.c_str(), 0);
                });
    if (!made)
        fatalmsg("%s %s -> %s:", "link", mp.shown.c_str(), tp.shown.c_str());
}

void extractmember(Extraction &x, Reader &r, const char *name, const char *block, const Member &m)
{
    MemberPath mp = splitmember(x, name);
    bool regular = m.type == '\0' || m.type == '0' || m.type == '7';
    auto skipped = [&] {
        if (regular)
            skipbytes(r, roundblocks(m.size));
    };
    if (mp.climbs) {
        refuse(mp.shown.c_str(), "name holds \"..\"");
        return skipped();
    }
    int dirfd = memberdir(x, mp);
    if (dirfd == REFUSED) {
        refuse(mp.shown.c_str(), "path goes through a link from this archive");
        return skipped();
    }
    if (dirfd < 0) {
        if (m.type == '5')
            fatalmsg("mkdir %s:", mp.shown.c_str());
        if (m.type == '3' || m.type == '4' || m.type == '6')
            fatalmsg("mknod %s:", mp.shown.c_str());
        if (m.type == '1' || m.type == '2')
            fatalmsg("%s %s -> %s:", m.type == '1' ? "link" : "symlink", mp.shown.c_str(),
                     block + TAR_LINKNAME.offset);
        fatalmsg("open %s:", mp.shown.c_str());
    }
    const char *last = mp.last.c_str();
    const char *shown = mp.shown.c_str();
    char linkname[TAR_LINKNAME.length + 1];
    fieldtext(block, TAR_LINKNAME, linkname);

    if (regular)
        return extractfile(x, r, dirfd, mp, m);
    switch (m.type) {
    case '1':
        return extractlink(x, dirfd, mp, linkname);
    case '2': {
        if (!makenode(dirfd, mp, [&] { return symlinkat(linkname, dirfd, last); }))
            fatalmsg("%s %s -> %s:", "symlink", shown, linkname);
        struct stat st;
        if (fstatat(dirfd, last, &st, AT_SYMLINK_NOFOLLOW) == 0)
            x.madelinks.insert(VisitedDir{st.st_dev, st.st_ino});
        settimes(dirfd, last, shown, m);
        if (x.isroot && fchownat(dirfd, last, m.uid, m.gid, AT_SYMLINK_NOFOLLOW) != 0)
            warnmsg("lchown %s:", shown);
        return;
    }
    case '5':
        return extractdir(x, dirfd, mp, m);
    default:
        break;
    }
    mode_t kind = m.type == '3' ? S_IFCHR : m.type == '4' ? S_IFBLK : S_IFIFO;
    dev_t device = m.type == '6' ? 0 : m.device;
    if (!makenode(dirfd, mp, [&] { return mknodat(dirfd, last, kind | m.mode, device); }))
        fatalmsg("mknod %s:", shown);
    settimes(dirfd, last, shown, m);
    if (x.isroot && fchownat(dirfd, last, m.uid, m.gid, AT_SYMLINK_NOFOLLOW) != 0)
        warnmsg("chown %s:", shown);
    if (chmodnofollow(dirfd, last, m.mode) != 0)
        fatalmsg("fchmod %s:", shown);
}

// Directory modes and times, innermost first, each only on the directory the
// member made or met (never through a link).
void finishdirs(Extraction &x)
{
    while (!x.dirs.empty()) {
        DirTime d = std::move(x.dirs.back());
        x.dirs.pop_back();
        MemberPath mp = splitmember(x, d.path.c_str());
        int dirfd = walkinto(x, x.root, mp.parent, false, 0);
        if (dirfd < 0)
            continue;
        Fd hold(dirfd);
        struct stat st;
        if (fstatat(dirfd, mp.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_dev != d.device || st.st_ino != d.inode)
            continue;
        if (fchmodat(dirfd, mp.last.c_str(), d.mode, 0) != 0)
            fatalmsg("fchmod %s:", d.path.c_str());
        if (keeptimes)
            continue;
        struct timespec times[2] = {{d.mtime, 0}, {d.mtime, 0}};
        if (utimensat(dirfd, mp.last.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            fatalmsg("utimensat %s:", d.path.c_str());
    }
}

bool knowntype(char type)
{
    return strchr("01234567", type) != nullptr; // the NUL of the string counts too
}

bool selected(const char *name, int count, char **operands)
{
    if (count == 0)
        return true;
    for (int i = 0; i < count; i++) {
        if (strcmp(operands[i], name) == 0)
            return true;
    }
    return false;
}

Member readmember(const char *block, uint64_t size)
{
    Member m{};
    m.type = block[TAR_TYPEFLAG.offset];
    m.size = size;
    if (!keeptimes)
        m.mtime = static_cast<time_t>(readnumber(block, TAR_MTIME));
    m.mode = static_cast<mode_t>(readnumber(block, TAR_MODE) & 07777);
    if (m.type == '3' || m.type == '4') {
        uint64_t maj = readnumber(block, TAR_DEVMAJOR);
        uint64_t min = readnumber(block, TAR_DEVMINOR);
        m.device = makedev(static_cast<unsigned>(maj), static_cast<unsigned>(min));
    }
    m.uid = static_cast<uid_t>(readnumber(block, TAR_UID));
    m.gid = static_cast<gid_t>(readnumber(block, TAR_GID));
    return m;
}

int readarchive(int archive, const char *program, const char *directory, int count,
                char **operands, bool list)
{
    Child child;
    Reader r;
    r.buffer.resize(IOSIZE);
    r.fd = archive;
    if (program != nullptr) {
        r.fd = startchild(child, archive, program, false);
        close(archive);
    } else {
        struct stat st;
        if (fstat(archive, &st) == 0 && S_ISREG(st.st_mode)) {
            r.seekable = true;
            r.filesize = st.st_size;
            off_t at = lseek(archive, 0, SEEK_CUR);
            r.offset = at < 0 ? 0 : at;
            if (at < 0)
                r.seekable = false;
        }
    }
    if (chdir(directory) != 0)
        fatalmsg("chdir %s:", directory);

    Extraction x;
    x.isroot = getuid() == 0;
    x.umask = currentumask();
    if (!list) {
        x.root = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        x.slash = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (x.root < 0)
            fatalmsg("open .:");
        atexit(removepending);
    }

    char header[TARBLOCK];
    char name[TARNAMEMAX + 1];
    for (;;) {
        const char *block = nextblock(r);
        if (block == nullptr || block[0] == '\0')
            break;
        // The checks and conversions work on a copy the next read cannot move.
        memcpy(header, block, TARBLOCK);
        if (const char *reason = checkheader(header))
            fatalmsg("malformed tar archive: %s\n", reason);
        blankstonul(header);
        membername(header, name);
        uint64_t size = readnumber(header, TAR_SIZE);
        char type = header[TAR_TYPEFLAG.offset];
        if (!selected(name, count, operands) || type == 'g' || type == 'x') {
            skipbytes(r, roundblocks(size));
            continue;
        }
        if (list) {
            printname(stdout, name);
            skipbytes(r, roundblocks(size));
            continue;
        }
        if (!knowntype(type))
            fatalmsg("unsupported tar-filetype %c\n", type);
        Member m = readmember(header, size);
        int before = status;
        extractmember(x, r, name, header, m);
        if (verbose && status == before)
            printname(stdout, name);
    }
    if (!list)
        finishdirs(x);
    if (program != nullptr) {
        // Read to the end, so that the decompressor is never cut off by SIGPIPE
        // and its own verdict on the input counts.
        r.start = r.end;
        while (fillbuffer(r))
            r.start = r.end;
        waitchild(child);
    }
    return status;
}

} // namespace

int tarmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int mode = 0;
    const char *program = nullptr;
    const char *directory = ".";
    const char *file = nullptr;
    int follow = 'P';
    int letter;
    while ((letter = nextoption(scan, "C:JZacf:hjmtvxz")) != -1) {
        switch (letter) {
        case 'c':
        case 't':
        case 'x':
            mode = letter;
            break;
        case 'C':
            directory = scan.value;
            break;
        case 'f':
            file = scan.value;
            break;
        case 'h':
            follow = 'L';
            break;
        case 'm':
            keeptimes = true;
            break;
        case 'v':
            verbose = true;
            break;
        case 'J':
        case 'Z':
        case 'a':
        case 'j':
        case 'z':
            for (const Compressor &c : compressors) {
                if (c.letter == letter)
                    program = c.program;
            }
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (mode == 0 || (mode == 'c' && argc == 0))
        usage();
    if (file != nullptr && file[0] == '-')
        file = nullptr;
    outstyle = namestylefor(1, NameStyle::raw);
    errstyle = namestylefor(2, NameStyle::raw);

    if (mode == 'c') {
        int archive = 1;
        if (file != nullptr) {
            archive = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (archive < 0)
                fatalmsg("open %s:", file);
        }
        return create(archive, program, directory, argc, argv, follow);
    }
    int archive = 0;
    if (file != nullptr) {
        archive = open(file, O_RDONLY | O_CLOEXEC);
        if (archive < 0)
            fatalmsg("open %s:", file);
    }
    return readarchive(archive, program, directory, argc, argv, mode == 't');
}
