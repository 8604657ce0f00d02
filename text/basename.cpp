// basename: print the last component of a path, optionally without a suffix.
#include <cstdio>
#include <cstring>
#include <libgen.h>
#include <string>

#include "messages.h"
#include "options.h"

namespace {

// Prints the last component of one path, less an optional suffix; options or a wrong number of
// operands end in the usage message.
[[noreturn]] void usage()
{
    fatalmsg("usage: %s path [suffix]\n", progname);
}

} // namespace

int basenamemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    if (nextoption(scan, "") != -1)
        usage();
    argc -= scan.index;
    argv += scan.index;
    if (argc != 1 && argc != 2)
        usage();

    // The C library's basename may modify its argument and return a pointer into it, so it gets a
    // copy.
    std::string path = argv[0];
    std::string component = basename(path.data());
    if (argc == 2) {
        std::string_view suffix = argv[1];
        // A component equal to the suffix stays whole: with ".c", "a.c" becomes "a" but ".c" stays
        // ".c".
        if (component.size() > suffix.size() && component.ends_with(suffix))
            component.resize(component.size() - suffix.size());
    }
    puts(component.c_str());
    return closecheck(stdout, "<stdout>");
}
