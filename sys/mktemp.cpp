// mktemp: make a file or directory with a unique name and print the name.
//   usage: mktemp [-dqtu] [-p directory] [template]
//   -d  a directory           -p  in that directory (TMPDIR wins)
//   -q  no message on failure -t  in the temporary directory, a plain template
//   -u  remove it again: only the name is wanted
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "lines.h"
#include "messages.h"
#include "options.h"
#include "tempname.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-dqtu] [-p directory] [template]\n", progname);
}

bool hasdirectory(const char *templ)
{
    std::string copy(templ);
    return strcmp(dirname(copy.data()), ".") != 0;
}

} // namespace

int mktempmain(int argc, char **argv)
{
    progname = argv[0];
    bool directory = false, quiet = false, tmpdir = false, unlinkafter = false;
    const char *where = nullptr;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "dp:qtu")) != -1) {
        switch (letter) {
        case 'd': directory = true; break;
        case 'p': where = scan.value; break;
        case 'q': quiet = true; break;
        case 't': tmpdir = true; break;
        case 'u': unlinkafter = true; break;
        default: usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc > 1)
        usage();
    const char *templ = argc == 1 ? argv[0] : "tmp.XXXXXXXXXX";

    char path[4096] = "";
    if (argc == 0 || where != nullptr || tmpdir) {
        const char *env = getenv("TMPDIR");
        const char *dir = env != nullptr ? env : where != nullptr ? where : "/tmp";
        needstrlcpy(path, dir, sizeof path);
        size_t n = strlen(dir);
        if (n > 0 && dir[n - 1] != '/')
            needstrlcat(path, "/", sizeof path);
    }
    needstrlcat(path, templ, sizeof path);
    if (tmpdir && where == nullptr && hasdirectory(templ))
        fatalmsg("template must not contain directory separators in -t mode\n");

    // Every trailing X is filled, not only the last six; fewer than three are refused.
    std::string name(path);
    size_t xs = trailingxs(name);
    int fd = -1;
    if (xs < 3) {
        errno = EINVAL;
    } else if (directory) {
        fd = maketempname(name, xs, [](const std::string &n) { return mkdir(n.c_str(), 0700); });
    } else {
        fd = maketempname(name, xs, [](const std::string &n) {
            return open(n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        });
    }
    if (fd < 0) {
        if (quiet)
            return 1;
        fatalmsg(directory ? "mkdtemp %s:" : "mkstemp %s:", path);
    }
    if (!directory && close(fd) != 0)
        fatalmsg("close %s:", name.c_str());
    if (unlinkafter)
        unlink(name.c_str());
    fputs(name.c_str(), stdout);
    putchar('\n');
    closecheckexit(stdout, "<stdout>");
    return 0;
}
