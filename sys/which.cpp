// which: print the path of each command that the search path finds.
//   usage: which [-a] name ...
//   -a  every match, not only the first
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-a] name ...\n", progname);
}

// An executable regular file, as the effective ids see it, following links.
bool isexecfile(int directory, const char *name)
{
    struct stat st;
    return fstatat(directory, name, &st, 0) == 0 && S_ISREG(st.st_mode) &&
           faccessat(directory, name, X_OK, AT_EACCESS) == 0;
}

// Searching needs only the right to pass through a directory, not to read it, so
// it is opened for reference only: a command in a directory of mode 0711 is found
// as the shell would find it.
bool whichone(const char *path, const char *name, bool all)
{
    if (strchr(name, '/') != nullptr) {
        if (!isexecfile(AT_FDCWD, name))
            return false;
        puts(name);
        return true;
    }
    char *copy = needstrdupst(3, path);
    bool found = false;
    for (char *cursor = copy;;) {
        char *directory = cursor;
        char *colon = strchr(cursor, ':');
        if (colon != nullptr)
            *colon = '\0';
        // An empty element names nothing: open("") fails, so it is skipped.
        int fd = open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            if (isexecfile(fd, name)) {
                size_t length = strlen(directory);
                fputs(directory, stdout);
                if (directory[length - 1] != '/')
                    putchar('/');
                puts(name);
                found = true;
            }
            close(fd);
        }
        if ((found && !all) || colon == nullptr)
            break;
        cursor = colon + 1;
    }
    free(copy);
    return found;
}

} // namespace

int whichmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    bool all = false;
    int letter;
    while ((letter = nextoption(scan, "a")) != -1) {
        if (letter != 'a')
            usage();
        all = true;
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc == 0)
        usage();

    const char *path = getenv("PATH");
    if (path == nullptr)
        fatalmsgst(3, "$PATH is not set\n");
    int found = 0;
    for (int i = 0; i < argc; i++) {
        if (whichone(path, argv[i], all))
            found++;
        else
            warnmsg("%s: not an external command\n", argv[i]);
    }
    // The output is left to the C library's flush at exit.
    if (found == argc)
        return 0;
    return found == 0 ? 2 : 1;
}
