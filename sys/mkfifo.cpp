// mkfifo: make FIFOs.
//   usage: mkfifo [-m mode] name ...
//   -m  the mode, used exactly (else 0666 less the umask)
#include <sys/stat.h>

#include "messages.h"
#include "numbers.h"
#include "options.h"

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
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "m:")) != -1) {
        if (letter != 'm')
            usage();
        mode = exactmode(scan.value, 0666);
    }
    argc -= scan.index;
    argv += scan.index;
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
