// yes: write a string and a newline over and over.
//   usage: yes [string]
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [string]\n", progname);
}

// Into a pipe, pieces of a few pages keep writer and reader in step (measured
// against readers of small and of large blocks); elsewhere large pieces win.
constexpr size_t pipepiece = 8 * 1024;
constexpr size_t filepiece = 128 * 1024;

size_t piecesize()
{
    struct stat st;
    if (fstat(1, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return pipepiece;
    return filepiece;
}

} // namespace

int yesmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1)
        usage();
    argc -= scan.index;
    argv += scan.index;

    std::string line = argc > 0 ? argv[0] : "y";
    line += '\n';
    size_t piece = piecesize();
    // The lines repeated past one piece: every piece starts where the last one
    // ended in the line, so the output is the same endless repetition.
    std::string ring;
    while (ring.size() < piece + line.size())
        ring += line;
    // A piece that is the whole stream buffer goes straight out, without a copy.
    static char *buffer = static_cast<char *>(needmalloc(piece));
    setvbuf(stdout, buffer, _IOFBF, piece);

    // A write that fails (a full device, a closed pipe with SIGPIPE ignored)
    // ends the loop instead of repeating the failure for ever.
    size_t phase = 0;
    while (fwrite(ring.data() + phase, 1, piece, stdout) == piece)
        phase = (phase + piece) % line.size();
    return closecheck(stdout, "<stdout>") != 0 ? 1 : 0;
}
