// yes: write a string and a newline over and over.
//   usage: yes [string]
#include <cstdio>
#include <cstring>
#include <string>

#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [string]\n", progname);
}

// Whole copies of the line filling about this much, so each write is large.
constexpr size_t fill = 64 * 1024;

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
    std::string block;
    do
        block += line;
    while (block.size() + line.size() <= fill);

    // A write that fails (a full device, a closed pipe with SIGPIPE ignored)
    // ends the loop instead of repeating the failure for ever.
    while (fwrite(block.data(), 1, block.size(), stdout) == block.size())
        ;
    return closecheck(stdout, "<stdout>") != 0 ? 1 : 0;
}
