// pathchk: check path names for length limits, portable characters and leading
// hyphens; the first problem ends the program.
//   usage: pathchk [-pP] filename...
//   -p  the portable limits and character set
//   -P  empty names and components that begin with "-"
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "messages.h"
#include "options.h"

namespace {

constexpr const char portable[] =
    "/0123456789._-qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM";

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-pP] filename...\n", progname);
}

// The character at p, with the continuation bytes of its UTF-8 form.
std::string characterat(const char *p)
{
    size_t length = 1;
    if ((static_cast<unsigned char>(p[0]) & 0x80) != 0) {
        while ((static_cast<unsigned char>(p[length]) & 0xC0) == 0x80)
            length++;
    }
    return std::string(p, length);
}

void checkpath(const char *path, bool portablecheck, bool hyphencheck)
{
    if (hyphencheck) {
        if (*path == '\0')
            fatalmsg("empty filename\n");
        if (*path == '-' || strstr(path, "/-") != nullptr)
            fatalmsg("%s: leading '-' in component of filename\n", path);
    }
    size_t length = strlen(path);
    if (portablecheck) {
        size_t good = strspn(path, portable);
        if (good != length)
            fatalmsg("%s: nonportable character '%s'\n", path, characterat(path + good).c_str());
    }
    struct stat st;
    if (lstat(path, &st) != 0 && errno != ENOENT)
        fatalmsg("%s:", path);
    size_t pathlimit = portablecheck ? 256 : 4096;
    if (length >= pathlimit)
        fatalmsg("%s: is longer than %zu bytes\n", path, pathlimit);
    size_t namelimit = portablecheck ? 14 : 255;
    for (const char *p = path; *p != '\0';) {
        size_t component = strcspn(p, "/");
        if (component > namelimit)
            fatalmsg("%s: includes component longer than %zu bytes\n", path, namelimit);
        p += component;
        p += strspn(p, "/");
    }
}

} // namespace

int pathchkmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    bool portablecheck = false;
    bool hyphencheck = false;
    int letter;
    while ((letter = nextoption(scan, "pP")) != -1) {
        if (letter == 'p')
            portablecheck = true;
        else if (letter == 'P')
            hyphencheck = true;
        else
            usage();
    }
    if (scan.index == argc)
        usage();
    for (int i = scan.index; i < argc; i++)
        checkpath(argv[i], portablecheck, hyphencheck);
    return 0;
}
