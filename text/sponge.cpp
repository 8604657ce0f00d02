// sponge: soak up all of standard input, then write it to one file.
//   usage: sponge file
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s file\n", progname);
}

constexpr char TEMPLATE[] = "/tmp/sponge-XXXXXX";

// The input is already gone from its pipe: once it is soaked up, the temporary
// file is the only copy until the target holds it all, so keep it on failure.
int keeptemporary(const char *path)
{
    if (path[0] != '\0')
        warnmsg("the input is kept in %s\n", path);
    return 1;
}

// A file with no name, so that a sponge killed while it soaks leaves nothing
// behind: made unnamed where the file system can, else named and unlinked at once.
int unnamedtemporary()
{
    int fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    char path[] = "/tmp/sponge-XXXXXX";
    fd = mkstemp(path);
    if (fd >= 0)
        unlink(path);
    return fd;
}

// Gives the soaked input a name in /tmp before the target is truncated, so that
// from then on a failure or a kill leaves a copy; path receives it ("" when the
// input could not be given one). An unnamed file is linked; one that cannot be
// linked is copied.
void nametemporary(int tmp, char *path)
{
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", tmp);
    for (int tries = 0; tries < 100; tries++) {
        strcpy(path, TEMPLATE);
        int reserved = mkstemp(path);
        if (reserved < 0)
            break;
        close(reserved);
        unlink(path);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno != EEXIST)
            break;
    }
    strcpy(path, TEMPLATE);
    int copy = mkstemp(path);
    if (copy >= 0 && lseek(tmp, 0, SEEK_SET) == 0 && copyfd(tmp, "<tmpfile>", copy, path) == 0 &&
        close(copy) == 0)
        return;
    if (copy >= 0) {
        close(copy);
        unlink(path);
    }
    path[0] = '\0';
}

} // namespace

int spongemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1)
        usage();
    argc -= scan.index;
    argv += scan.index;
    if (argc != 1)
        usage();
    const char *file = argv[0];

    // Above the standard streams, so a closed standard input reads as an error.
    int tmp = unnamedtemporary();
    if (tmp < 0)
        fatalmsg("mkstemp:");
    tmp = abovestdfd(tmp);
    if (tmp < 0) {
        warnmsg("mkstemp:");
        return 1;
    }
    if (copyfd(0, "<stdin>", tmp, "<tmpfile>") < 0)
        return 1;
    char path[sizeof TEMPLATE];
    nametemporary(tmp, path);
    if (lseek(tmp, 0, SEEK_SET) != 0) {
        warnmsg("lseek:");
        return keeptemporary(path);
    }
    // Truncated in place, not replaced, so hard links, owner and mode stay.
    int target = creat(file, 0666);
    if (target < 0) {
        warnmsg("creat %s:", file);
        return keeptemporary(path);
    }
    int copied = copyfd(tmp, "<tmpfile>", target, file);
    if (close(target) != 0 && copied == 0) {
        warnmsg("close %s:", file);
        copied = -2;
    }
    close(tmp);
    if (copied != 0)
        return keeptemporary(path);
    if (path[0] != '\0')
        unlink(path);
    return 0;
}
