// mkfifo: make FIFOs.
//   usage: mkfifo [-m mode] name ...
//   -m  the mode, used exactly (else 0666 less the umask)
#include <sys/stat.h>

#include "messages.h"
#include "numbers.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-m mode] name ...\n", progname);
}

} // namespace

int mkfifomain(int argc, char **argv)
{
    progname = argv[0];
    mode_t mode = 0666;
    int first = modeoption(argc, argv, mode);
    if (first < 0)
        usage();
    argc -= first;
    argv += first;
    if (argc == 0)
        usage();
    int status = 0;
    for (int i = 0; i < argc; i++) {
        if (mkfifo(argv[i], mode) != 0) {
            warnmsg("mkfifo %s:", argv[i]);
            status = 1;
        }
    }
    return status;
}
