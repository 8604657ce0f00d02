// mknod: make a device node or a FIFO.
//   usage: mknod [-m mode] name b|c|u major minor
//          mknod [-m mode] name p
//   -m  the mode, used exactly (else 0666 less the umask)
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "messages.h"
#include "numbers.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-m mode] name b|c|u major minor\n       %s [-m mode] name p\n", progname,
             progname);
}

} // namespace

int mknodmain(int argc, char **argv)
{
    progname = argv[0];
    mode_t mode = 0666;
    int first = modeoption(argc, argv, mode);
    if (first < 0)
        usage();
    argc -= first;
    argv += first;
    if (argc < 2)
        usage();
    const char *word = argv[1];
    mode_t type = 0;
    if (strlen(word) == 1) {
        switch (word[0]) {
        case 'b': type = S_IFBLK; break;
        case 'c':
        case 'u': type = S_IFCHR; break;
        case 'p': type = S_IFIFO; break;
        default: break;
        }
    }
    if (type == 0)
        fatalmsg("invalid type '%s'\n", word);
    dev_t device = 0;
    if (type == S_IFIFO) {
        if (argc != 2)
            usage();
    } else {
        if (argc != 4)
            usage();
        // The kernel keeps 12 bits of major and 20 of minor: larger numbers would
        // silently make another device.
        long long major = needstrtonum(argv[2], 0, 4095);
        long long minor = needstrtonum(argv[3], 0, 1048575);
        device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
    }
    if (mknod(argv[0], mode | type, device) != 0)
        fatalmsg("mknod %s:", argv[0]);
    return 0;
}
