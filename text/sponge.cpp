// sponge: soak up all of standard input, then write it to one file.
//   usage: sponge file
#include <cstdlib>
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

// The input is already gone from its pipe: once it is soaked up, the temporary
// file is the only copy until the target holds it all, so keep it on failure.
int keeptemporary(const char *path)
{
    warnmsg("the input is kept in %s\n", path);
    return 1;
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

    char path[] = "/tmp/sponge-XXXXXX";
    // Above the standard streams, so a closed standard input reads as an error.
    int tmp = mkstemp(path);
    if (tmp < 0)
        fatalmsg("mkstemp:");
    tmp = abovestdfd(tmp);
    if (tmp < 0) {
        warnmsg("mkstemp:");
        unlink(path);
        return 1;
    }
    if (copyfd(0, "<stdin>", tmp, "<tmpfile>") < 0) {
        unlink(path);
        return 1;
    }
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
    unlink(path);
    return 0;
}
