// md5sum, sha1sum, sha224sum, sha256sum, sha384sum, sha512sum, sha512-224sum and
// sha512-256sum: print or verify message digests. One design eight times over,
// differing only in the algorithm and its digest length.
//   usage: NAME [-c] [file ...]
//   -c  the operands (or standard input) are check lists to verify
//   -b  accepted and ignored
//   -t  accepted and ignored
#include "digest.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-c] [file ...]\n", progname);
}

int checksummain(int argc, char **argv, const DigestOps *ops, size_t length)
{
    progname = argv[0];
    bool verify = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "bct")) != -1) {
        if (letter == 'c')
            verify = true;
        else if (letter != 'b' && letter != 't')
            usage();
    }
    unsigned char digest[64];
    int count = argc - scan.index;
    char **operands = argv + scan.index;
    int status = verify ? digestcheckmain(count, operands, ops, digest, length)
                        : digestsummain(count, operands, ops, digest, length);
    status = closestdio(status);
    return status;
}

} // namespace

int md5summain(int argc, char **argv) { return checksummain(argc, argv, &md5algo, 16); }
int sha1summain(int argc, char **argv) { return checksummain(argc, argv, &sha1algo, 20); }
int sha224summain(int argc, char **argv) { return checksummain(argc, argv, &sha224algo, 28); }
int sha256summain(int argc, char **argv) { return checksummain(argc, argv, &sha256algo, 32); }
int sha384summain(int argc, char **argv) { return checksummain(argc, argv, &sha384algo, 48); }
int sha512summain(int argc, char **argv) { return checksummain(argc, argv, &sha512algo, 64); }
int sha512t224summain(int argc, char **argv) { return checksummain(argc, argv, &sha512t224algo, 28); }
int sha512t256summain(int argc, char **argv) { return checksummain(argc, argv, &sha512t256algo, 32); }
