// uname: print facts about the system: its name, node name, release, version
// and machine.
//   usage: uname [-amnrsv]
//   -a all fields; -m machine; -n node name; -r release; -s system name; -v version
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/utsname.h>

#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

// The fields in the order they are printed, whatever the order of the options.
struct Field {
    char letter;
    char *(*text)(struct utsname &);
};

constexpr Field fields[] = {
    {'s', [](struct utsname &u) { return u.sysname; }},
    {'n', [](struct utsname &u) { return u.nodename; }},
    {'r', [](struct utsname &u) { return u.release; }},
    {'v', [](struct utsname &u) { return u.version; }},
    {'m', [](struct utsname &u) { return u.machine; }},
};

} // namespace

int unamemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    bool chosen[std::size(fields)] = {};
    bool any = false;
    int letter;
    while ((letter = nextoption(scan, "amnrsv")) != -1) {
        bool known = false;
        for (size_t i = 0; i < std::size(fields); i++) {
            if (letter == 'a' || letter == fields[i].letter) {
                chosen[i] = true;
                known = true;
            }
        }
        if (!known)
            fatalmsg("usage: %s [-amnrsv]\n", progname);
        any = true;
    }
    if (scan.index != argc)
        fatalmsg("usage: %s [-amnrsv]\n", progname);
    if (!any)
        chosen[0] = true;

    struct utsname names;
    if (uname(&names) != 0)
        fatalmsg("uname:");
    for (size_t i = 0; i < std::size(fields); i++) {
        if (chosen[i])
            wordout(stdout, fields[i].text(names));
    }
    putchar('\n');
    return closecheck(stdout, "<stdout>");
}
