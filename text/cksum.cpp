// cksum: print the POSIX CRC and the byte count of each file.
//   usage: cksum [file ...]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "crc32.h"
#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [file ...]\n", progname);
}

// A block that stays in the cache between the read and the folding.
constexpr size_t readsize = 256 * 1024;

// Prints the line for one input; 1 after a read error, which prints nothing else.
int sumfd(int fd, const char *name, const char *shown, unsigned char *buffer)
{
    uint32_t crc = 0;
    size_t total = 0;
    ssize_t n;
    while ((n = readretry(fd, buffer, readsize)) > 0) {
        crc = crcupdate(crc, buffer, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
    }
    if (n < 0) {
        warnmsg("read %s:", name);
        return 1;
    }
    printf("%u %zu", crcfinish(crc, total), total);
    if (shown != nullptr)
        printf(" %s", shown);
    putchar('\n');
    return 0;
}

} // namespace

int cksummain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1)
        usage();
    argc -= scan.index;
    argv += scan.index;

    unsigned char *buffer = static_cast<unsigned char *>(needmalloc(readsize));
    int status = 0;
    if (argc == 0)
        status = sumfd(0, "<stdin>", nullptr, buffer);
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-") == 0) {
            status |= sumfd(0, "<stdin>", "<stdin>", buffer);
            continue;
        }
        int fd = abovestdfd(open(argv[i], O_RDONLY));
        if (fd < 0) {
            warnmsg("open %s:", argv[i]);
            status = 1;
            continue;
        }
        status |= sumfd(fd, argv[i], argv[i], buffer);
        close(fd);
    }
    free(buffer);
    status |= closecheck(stdout, "<stdout>");
    return status;
}
