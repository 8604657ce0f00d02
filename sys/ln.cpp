// ln: make hard or symbolic links, one or many into a directory.
//   usage: ln [-f] [-L | -P | -s] target [name]
//          ln [-f] [-L | -P | -s] target ... dir
//   -f  replace an existing name (atomically: the link is made aside and renamed over it)
//   -L  a symbolic link as target is followed (the default); -P links the link itself
//   -s  symbolic links
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "options.h"
#include "tempname.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-f] [-L | -P | -s] target [name]\n"
             "       %s [-f] [-L | -P | -s] target ... dir\n",
             progname, progname);
}

struct Linker {
    int flags = AT_SYMLINK_FOLLOW;
    bool symbolic = false;
    bool force = false;
    int dirfd = AT_FDCWD;
    std::string dirname = ".";
};

std::string basenameof(const char *path)
{
    std::string copy(path);
    return basename(copy.data());
}

bool sameid(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The directory part of a link name, where a relative symbolic-link target starts.
std::string linkdir(const std::string &name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

int makelink(const Linker &l, const char *target, int dirfd, const char *name)
{
    if (l.symbolic)
        return symlinkat(target, dirfd, name);
    return linkat(AT_FDCWD, target, dirfd, name, l.flags);
}

int linkone(const Linker &l, const char *target, const std::string &name)
{
    const char *call = l.symbolic ? "symlinkat" : "linkat";
    struct stat old;
    bool exists = false;
    if (!l.symbolic) {
        struct stat st;
        if (stat(target, &st) != 0) {
            warnmsg("stat %s:", target);
            return 1;
        }
        if (fstatat(l.dirfd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            exists = true;
            if (sameid(st, old)) {
                if (l.force)
                    return 0;
                warnmsg("%s and %s/%s are the same file\n", target, l.dirname.c_str(), name.c_str());
                return 1;
            }
        } else if (errno != ENOENT) {
            warnmsg("fstatat %s %s:", l.dirname.c_str(), name.c_str());
            return 1;
        }
    } else if (fstatat(l.dirfd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        // A symbolic link over the file it would point to would lose that file.
        exists = true;
        struct stat st;
        std::string from = target[0] == '/' ? target : linkdir(name) + target;
        if (fstatat(l.dirfd, from.c_str(), &st, 0) == 0 && sameid(st, old)) {
            warnmsg("%s and %s/%s are the same file\n", target, l.dirname.c_str(), name.c_str());
            return 1;
        }
    }
    if (!l.force || !exists) {
        if (makelink(l, target, l.dirfd, name.c_str()) == 0)
            return 0;
        if (!l.force || errno != EEXIST) {
            warnmsg("%s %s <- %s/%s:", call, target, l.dirname.c_str(), name.c_str());
            return 1;
        }
    }
    // The old name stays until the new link is whole: made under a fresh name
    // beside it, then renamed over it.
    std::string temp = linkdir(name) + ".lnXXXXXXXX";
    if (maketempname(temp, 8, [&](const std::string &t) {
            return makelink(l, target, l.dirfd, t.c_str());
        }) != 0) {
        warnmsg("%s %s <- %s/%s:", call, target, l.dirname.c_str(), name.c_str());
        return 1;
    }
    if (renameat(l.dirfd, temp.c_str(), l.dirfd, name.c_str()) != 0) {
        int saved = errno;
        unlinkat(l.dirfd, temp.c_str(), 0);
        errno = saved;
        warnmsg("unlinkat %s %s:", l.dirname.c_str(), name.c_str());
        return 1;
    }
    // Two names of one file: the rename did nothing and the fresh name is still there.
    struct stat left;
    if (fstatat(l.dirfd, temp.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0)
        unlinkat(l.dirfd, temp.c_str(), 0);
    return 0;
}

} // namespace

int lnmain(int argc, char **argv)
{
    progname = argv[0];
    Linker l;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "LPfs")) != -1) {
        switch (letter) {
        case 'L': l.flags = AT_SYMLINK_FOLLOW; break;
        case 'P': l.flags = 0; break;
        case 'f': l.force = true; break;
        case 's': l.symbolic = true; break;
        default: usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc == 0)
        usage();

    int targets = argc;
    std::string single;
    if (argc > 1) {
        const char *last = argv[argc - 1];
        struct stat st;
        if (stat(last, &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (argc != 2)
                fatalmsg("%s: not a directory\n", last);
            single = last;
        } else {
            // O_PATH: a directory its user may write and search but not read takes links too.
            l.dirfd = open(last, O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (l.dirfd < 0)
                fatalmsg("open %s:", last);
            l.dirname = last;
            if (l.dirname.size() > 1 && l.dirname.back() == '/')
                l.dirname.pop_back();
        }
        targets = argc - 1;
    }
    int status = 0;
    for (int i = 0; i < targets; i++) {
        std::string name = single.empty() ? basenameof(argv[i]) : single;
        status |= linkone(l, argv[i], name);
    }
    return status;
}
