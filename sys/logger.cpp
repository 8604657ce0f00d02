// logger: write records to the system log, from the operands or one per input line.
//   usage: logger [-is] [-p priority] [-t tag] [message ...]
//   -i  the process id in each record
//   -s  each record also on standard error
//   -p  facility.level by name
//   -t  the identity of the records (default: the login name)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <syslog.h>

#include "accounts.h"
#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-is] [-p priority] [-t tag] [message ...]\n", progname);
}

struct PriorityName {
    const char *name;
    int code;
};

constexpr PriorityName facilities[] = {
    {"auth", 32},    {"authpriv", 80}, {"cron", 72},    {"daemon", 24},  {"ftp", 88},
    {"kern", 0},     {"lpr", 48},      {"mail", 16},    {"mark", 192},   {"news", 56},
    {"security", 32}, {"syslog", 40},  {"user", 8},     {"uucp", 64},    {"local0", 128},
    {"local1", 136}, {"local2", 144},  {"local3", 152}, {"local4", 160}, {"local5", 168},
    {"local6", 176}, {"local7", 184},  {nullptr, 0},
};

constexpr PriorityName levels[] = {
    {"alert", 1}, {"crit", 2}, {"debug", 7},  {"emerg", 0},  {"err", 3},  {"error", 3},
    {"info", 6},  {"none", 16}, {"notice", 5}, {"panic", 0}, {"warn", 4}, {"warning", 4},
    {nullptr, 0},
};

int prioritylookup(const PriorityName *table, const char *name)
{
    for (; table->name != nullptr; table++) {
        if (strcasecmp(table->name, name) == 0)
            return table->code;
    }
    fatalmsg("invalid priority name: %s\n", name);
}

// facility.level: the level's low three bits, the facility's bits 3 to 9.
int parsepriority(const char *given)
{
    std::string copy = given;
    char *text = copy.data();
    char *dot = strchr(text, '.');
    if (dot == nullptr)
        fatalmsg("invalid priority name: %s\n", text);
    *dot = '\0';
    if (dot[1] == '\0')
        fatalmsg("invalid priority name: %s\n", text);
    int facility = prioritylookup(facilities, text);
    int level = prioritylookup(levels, dot + 1);
    return (level & 7) | (facility & 0x3f8);
}

} // namespace

int loggermain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int options = 0;
    int priority = LOG_NOTICE;
    const char *tag = nullptr;
    bool tagged = false;
    int letter;
    while ((letter = nextoption(scan, "isp:t:")) != -1) {
        switch (letter) {
        case 'i':
            options |= LOG_PID;
            break;
        case 's':
            options |= LOG_PERROR;
            break;
        case 'p':
            priority = parsepriority(scan.value);
            break;
        case 't':
            tag = scan.value;
            tagged = true;
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (!tagged)
        tag = loginname();

    openlog(tag, options, 0);
    if (argc > 0) {
        size_t size = 0;
        for (int i = 0; i < argc; i++)
            size += strlen(argv[i]) + 1;
        char *text = static_cast<char *>(needmalloc(size));
        text[0] = '\0';
        // Each word is appended at the end of what is joined so far, so joining
        // stays linear however many words there are.
        size_t used = 0;
        for (int i = 0; i < argc; i++) {
            if (i > 0)
                used += needstrlcat(text + used, " ", size - used);
            used += needstrlcat(text + used, argv[i], size - used);
        }
        syslog(priority, "%s", text);
        free(text);
    } else {
        char *line = nullptr;
        size_t capacity = 0;
        while (getline(&line, &capacity, stdin) != -1)
            syslog(priority, "%s", line);
        free(line);
    }
    closelog();
    return closecheck(stdin, "<stdin>");
}
