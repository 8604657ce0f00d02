// pwd: print the working directory, as the shell named it or as it is.
//   usage: pwd [-LP]
//   -L  the shell's PWD when it names the working directory (the default)
//   -P  the physical path, without symbolic links
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "options.h"

namespace {

// A "." or ".." component would make PWD a different path for a shell that reads
// it logically ("/a/link/.." is /a to it), even where it stats as the directory.
bool hasdotcomponent(const char *path)
{
    for (const char *p = path; *p != '\0';) {
        p += strspn(p, "/");
        size_t length = strcspn(p, "/");
        if ((length == 1 && p[0] == '.') || (length == 2 && p[0] == '.' && p[1] == '.'))
            return true;
        p += length;
    }
    return false;
}

} // namespace

int pwdmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    bool logical = true;
    int letter;
    while ((letter = nextoption(scan, "LP")) != -1) {
        if (letter == 'L')
            logical = true;
        else if (letter == 'P')
            logical = false;
        else
            fatalmsg("usage: %s [-LP]\n", progname);
    }

    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        fatalmsg("getcwd:");
    const char *result = cwd;
    const char *pwd = getenv("PWD");
    struct stat named, actual;
    if (logical && pwd != nullptr && pwd[0] == '/' && !hasdotcomponent(pwd) && stat(pwd, &named) == 0) {
        if (stat(cwd, &actual) != 0)
            fatalmsg("stat %s:", cwd);
        if (named.st_dev == actual.st_dev && named.st_ino == actual.st_ino)
            result = pwd;
    }
    puts(result);
    return closecheck(stdout, "<stdout>");
}
