// kill: send a signal to processes or process groups, or list signal names.
//
// usage: kill [-s signame | -num | -signame] pid ...
//        kill -l [num]
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "messages.h"
#include "numbers.h"

namespace {

struct SignalName {
    const char *name;
    int number;
};

// Names carry no SIG prefix, and this is also the order in which -l prints them. The "0" row lets
// signal 0 pass both lookups; kill(2) then checks the targets without sending anything.
const SignalName signals[] = {
    {"0", 0},     {"ABRT", 6},  {"ALRM", 14}, {"BUS", 7},   {"CHLD", 17}, {"CONT", 18},
    {"FPE", 8},   {"HUP", 1},   {"ILL", 4},   {"INT", 2},   {"KILL", 9},  {"PIPE", 13},
    {"QUIT", 3},  {"SEGV", 11}, {"STOP", 19}, {"TERM", 15}, {"TSTP", 20}, {"TTIN", 21},
    {"TTOU", 22}, {"USR1", 10}, {"USR2", 12}, {"URG", 23},
};

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-s signame | -num | -signame] pid ...\n       %s -l [num]\n", progname, progname);
}

// Case is ignored, so "term" and "TERM" both give 15, while "SIGTERM" matches no row and ends in
// fatalmsg.
int signalnumber(const char *name)
{
    for (const SignalName &s : signals)
        if (strcasecmp(s.name, name) == 0)
            return s.number;
    fatalmsg("%s: bad signal name\n", name);
}

const char *signalname(int number)
{
    for (const SignalName &s : signals)
        if (s.number == number)
            return s.name;
    fatalmsg("%d: bad signal number\n", number);
}

int list(int argc, char **argv)
{
    if (argc == 1) {
        for (const SignalName &s : signals)
            puts(s.name);
    } else if (argc == 2) {
        int n = static_cast<int>(needstrtonum(argv[1], 0, INT_MAX));
        // Statuses above 128 keep their low seven bits: 143 & 127 is 15, printed as TERM. 128
        // itself stays as it is and signalname rejects it.
        if (n > 128)
            n &= 127; // the status of a command a signal ended
        puts(signalname(n));
    } else {
        usage();
    }
    return closecheck(stdout, "<stdout>");
}

} // namespace

int killmain(int argc, char **argv)
{
    progname = argv[0];
    argc--;
    argv++;
    if (argc < 1)
        usage();
    int signal = SIGTERM;
    const char *first = argv[0];
    // A leading "--" leaves SIGTERM in place and lets a negative operand come first, as in "kill
    // -- -5".
    if (strcmp(first, "--") == 0) {
        argc--;
        argv++;
    } else if (strcmp(first, "-l") == 0) {
        return list(argc, argv);
    } else if (first[0] == '-') {
        if (strcmp(first, "-s") == 0) {
            if (argc < 2)
                usage();
            signal = signalnumber(argv[1]);
            argc -= 2;
            argv += 2;
        } else {
            // signalname is called here just for its check: a number with no row in the table ends
            // the run.
            if (isdigit(static_cast<unsigned char>(first[1])))
                signal = static_cast<int>(needstrtonum(first + 1, 0, INT_MAX)), signalname(signal);
            else
                signal = signalnumber(first + 1);
            argc--;
            argv++;
        }
        if (argc > 0 && strcmp(argv[0], "--") == 0) {
            argc--;
            argv++;
        }
    }
    if (argc < 1)
        usage();
    // Every operand is parsed before any signal goes out, so a bad one sends nothing.
    std::vector<pid_t> pids;
    // The range admits negative operands, which kill(2) takes as process groups.
    for (int i = 0; i < argc; i++)
        pids.push_back(static_cast<pid_t>(needstrtonum(argv[i], INT_MIN, INT_MAX)));
    int status = 0;
    for (pid_t pid : pids) {
        // A failed send is reported and the loop goes on to the remaining operands; the exit
        // status is then 1.
        if (kill(pid, signal) != 0) {
            warnmsg("kill %d:", static_cast<int>(pid));
            status = 1;
        }
    }
    return status;
}
