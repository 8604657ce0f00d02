// A utility built only into the tests: it shows how the common scanner and the
// message core treat its arguments.
//   -x        a flag            -w value  a value option     -num  the numeric form
//   -a bytes  allocate that many bytes with needmalloc
//   -v bytes  allocate that many bytes through a std::vector
//   -f        write a line and end through closecheckexit before anything else
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-x] [-w value] [-num] [-a bytes] [-v bytes] [-f] [operand ...]\n", progname);
}

} // namespace

int main(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int c;
    while ((c = nextoption(scan, "xw:a:v:f#")) != -1) {
        switch (c) {
        case 'x':
            printf("flag x\n");
            break;
        case 'w':
            printf("value w=%s\n", scan.value);
            break;
        case '#':
            printf("number %s\n", scan.value);
            break;
        case 'a': {
            size_t bytes = strtoull(scan.value, nullptr, 10);
            char *p = static_cast<char *>(needmalloc(bytes));
            p[0] = 1;
            printf("allocated %zu\n", bytes);
            free(p);
            break;
        }
        case 'v': {
            std::vector<char> bytes(strtoull(scan.value, nullptr, 10), 1);
            printf("allocated %zu\n", bytes.size());
            break;
        }
        case 'f':
            printf("written\n");
            closecheckexit(stdout, "<stdout>");
            printf("not reached\n");
            return 0;
        default:
            usage();
        }
    }
    for (int i = scan.index; i < argc; i++)
        printf("operand %s\n", argv[i]);
    int status = closecheck(stdin, "<stdin>");
    return status | closecheck(stdout, "<stdout>");
}
