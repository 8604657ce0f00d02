// tee: copy standard input to standard output and to files.
//   usage: tee [-ai] [file ...]
//   -a  append to the files instead of truncating them
//   -i  ignore SIGINT
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-ai] [file ...]\n", progname);
}

// One output: a named file, or standard output in the last slot.
struct Target {
    int fd;           // negative once its open or a write has failed
    int opened;       // the descriptor to close at the end, or -1
    const char *name;
};

constexpr size_t piece = 64 * 1024;

} // namespace

int teemain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    bool append = false;
    bool ignoreint = false;
    int letter;
    while ((letter = nextoption(scan, "ai")) != -1) {
        if (letter == 'a')
            append = true;
        else if (letter == 'i')
            ignoreint = true;
        else
            usage();
    }
    argc -= scan.index;
    argv += scan.index;

    if (ignoreint && signal(SIGINT, SIG_IGN) == SIG_ERR)
        fatalmsg("signal:");

    // Every file is opened (and truncated) before the first byte is read.
    int status = 0;
    std::vector<Target> targets;
    targets.reserve(static_cast<size_t>(argc) + 1);
    int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    for (int i = 0; i < argc; i++) {
        // A closed standard output must stay closed, not become one of the files.
        int fd = abovestdfd(open(argv[i], flags, 0666));
        if (fd < 0) {
            warnmsg("open %s:", argv[i]);
            status = 1;
        }
        targets.push_back({fd, fd, argv[i]});
    }
    targets.push_back({1, -1, "<stdout>"});

    std::vector<char> buffer(piece);
    for (;;) {
        ssize_t got = read(0, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            warnmsg("read <stdin>:");
            status = 1;
            break;
        }
        for (Target &target : targets) {
            if (target.fd < 0)
                continue;
            if (writefull(target.fd, buffer.data(), static_cast<size_t>(got)) != got) {
                warnmsg("write %s:", target.name);
                target.fd = -1;
                status = 1;
            }
        }
    }

    // A failed close can be the first report of a lost write (quota, network file systems).
    for (Target &target : targets) {
        if (target.opened < 0)
            continue;
        if (close(target.opened) != 0 && target.fd >= 0) {
            warnmsg("close %s:", target.name);
            status = 1;
        }
    }
    return status;
}
