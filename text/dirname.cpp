// dirname: print a path without its last component.
#include <cstdio>
#include <libgen.h>
#include <string>

#include "messages.h"
#include "options.h"

namespace {

// Prints the directory part of its one operand and returns what the check of standard output
// gives.
[[noreturn]] void usage()
{
    fatalmsg("usage: %s path\n", progname);
}

} // namespace

int dirnamemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1)
        usage();
    argc -= scan.index;
    argv += scan.index;
    if (argc != 1)
        usage();

    // A copy, because dirname may write into its argument.
    std::string path = argv[0];
    puts(dirname(path.data()));
    return closecheck(stdout, "<stdout>");
}
