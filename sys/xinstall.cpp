// xinstall (also "install"): copy files into place with a mode, owner and group,
// or make directories with them.
//   usage: install [-g group] [-o owner] [-m mode] (-d dir ... | [-D] (-t dest source ... | source ... dest))
//   -c -s  accepted, no effect        -D  make missing directories of the destination
//   -d     make the operands as directories
//   -g -o  group and owner, by name or number    -m  the mode (0755), exactly
//   -t     the destination directory
//
// A file is never written through what is at the destination: the copy goes to
// a fresh file beside it and is renamed over it once whole, owner set before mode.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "accounts.h"
#include "copy.h"
#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "tempname.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-g group] [-o owner] [-m mode] (-d dir ... | [-D] (-t dest source ... | "
             "source ... dest))\n",
             progname);
}

mode_t installmode = 0755;
uid_t installowner;
gid_t installgroup;

void installdir(const std::string &path, bool parents)
{
    if (mkdir(path.c_str(), parents ? 0755 : installmode) != 0) {
        // Only a directory already there is accepted.
        struct stat st;
        if (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return;
        if (errno == EEXIST)
            errno = ENOTDIR;
        fatalmsg("mkdir %s:", path.c_str());
    }
    if (!parents && lchown(path.c_str(), installowner, installgroup) != 0)
        fatalmsg("lchmod %s:", path.c_str());
}

void installpath(const std::string &path, bool parents)
{
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] == '/')
            installdir(path.substr(0, i), parents);
    }
    installdir(path, parents);
}

std::string directoryof(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (slash == nullptr)
        return "";
    return std::string(path, static_cast<size_t>(slash - path) + 1);
}

int installfile(const char *src, const char *dst, int)
{
    int in = open(src, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fatalmsg("open %s:", src);
    std::string temp = directoryof(dst) + ".installXXXXXXXX";
    int out = maketempname(temp, 8, [](const std::string &t) {
        return open(t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (out < 0)
        fatalmsg("creat %s:", dst);
    bool failed = copyfd(in, src, out, dst) < 0;
    // Owner first: a change of owner clears set-user-ID and set-group-ID.
    if (fchown(out, installowner, installgroup) != 0) {
        warnmsg("fchown %s:", dst);
        failed = true;
    }
    if (fchmod(out, installmode) != 0) {
        warnmsg("fchmod %s:", dst);
        failed = true;
    }
    if (close(out) != 0 && !failed) {
        warnmsg("write %s:", dst);
        failed = true;
    }
    close(in);
    if (failed) {
        unlink(temp.c_str());
        exit(1);
    }
    if (rename(temp.c_str(), dst) != 0) {
        int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        fatalmsg("unlink %s:", dst);
    }
    return 0;
}

} // namespace

int xinstallmain(int argc, char **argv)
{
    progname = argv[0];
    const char *groupname = nullptr, *ownername = nullptr, *modetext = nullptr, *dest = nullptr;
    bool dirs = false, parents = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "Dcdg:m:o:st:")) != -1) {
        switch (letter) {
        case 'c':
        case 's': break;
        case 'D': parents = true; break;
        case 'd': dirs = true; break;
        case 'g': groupname = scan.value; break;
        case 'o': ownername = scan.value; break;
        case 'm': modetext = scan.value; break;
        case 't': dest = scan.value; break;
        default: usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (dirs && (parents || dest != nullptr))
        usage();
    if (dirs ? argc < 1 : dest != nullptr ? argc < 1 : argc < 2)
        usage();
    installgroup = groupname != nullptr ? needgroupid(groupname) : getgid();
    installowner = ownername != nullptr ? needuserid(ownername) : getuid();
    if (modetext != nullptr)
        installmode = modeparse(modetext, 0755, 0);

    if (dirs) {
        for (int i = 0; i < argc; i++)
            installpath(argv[i], false);
        return 0;
    }
    std::vector<char *> operands(argv, argv + argc);
    if (dest != nullptr)
        operands.push_back(const_cast<char *>(dest));
    int count = static_cast<int>(operands.size());
    const char *last = operands.back();
    struct stat st;
    if (dest != nullptr || count > 2) {
        if (stat(last, &st) != 0) {
            if (errno != ENOENT || !parents)
                fatalmsg("stat %s:", last);
            installpath(last, true);
        } else if (!S_ISDIR(st.st_mode)) {
            fatalmsg("%s: not a directory\n", last);
        }
    }
    if (stat(last, &st) != 0) {
        if (errno != ENOENT)
            fatalmsg("stat %s:", last);
        if (dest != nullptr || parents || count > 2) {
            std::string dir = directoryof(last);
            if (dir.size() > 1) {
                dir.pop_back();
                installpath(dir, true);
            }
        }
    }
    sourcesinto(count, operands.data(), installfile);
    return 0;
}
