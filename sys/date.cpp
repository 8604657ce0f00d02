// date: print the current or a given time through a format, or set the clock.
//   usage: date [-u] [-d time] [+format | mmddHHMM[[CC]yy]]
//   -d time  seconds since the epoch instead of the current time
//   -u       in UTC
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-u] [-d time] [+format | mmddHHMM[[CC]yy]]\n", progname);
}

// A result as long as the format makes it: strftime gives 0 both for an empty
// result and for one that does not fit, so a non-empty format is retried in a
// buffer twice as large, up to a limit where 0 is taken as empty.
int printtime(const char *format, const struct tm *tm)
{
    constexpr size_t LIMIT = size_t{64} << 20;
    size_t size = 1024;
    char *buffer = static_cast<char *>(needmalloc(size));
    size_t length;
    for (;;) {
        buffer[0] = '\0';
        length = strftime(buffer, size, format, tm);
        if (length != 0 || format[0] == '\0' || size >= LIMIT)
            break;
        size *= 2;
        buffer = static_cast<char *>(needrealloc(buffer, size));
    }
    buffer[length] = '\n';
    fwrite(buffer, 1, length + 1, stdout);
    free(buffer);
    return closecheck(stdout, "<stdout>");
}

int datedigits(const char *operand, size_t at)
{
    if (!isdigit(static_cast<unsigned char>(operand[at])) || !isdigit(static_cast<unsigned char>(operand[at + 1])))
        fatalmsg("invalid date format: %s\n", operand);
    return (operand[at] - '0') * 10 + (operand[at + 1] - '0');
}

int dateset(const char *operand, time_t when)
{
    size_t length = strlen(operand);
    if (length != 8 && length != 10 && length != 12)
        fatalmsg("invalid date format: %s\n", operand);
    struct tm *current = localtime(&when);
    if (current == nullptr)
        fatalmsg("localtime:");
    struct tm tm {};
    tm.tm_mon = datedigits(operand, 0) - 1;
    tm.tm_mday = datedigits(operand, 2);
    tm.tm_hour = datedigits(operand, 4);
    tm.tm_min = datedigits(operand, 6);
    tm.tm_isdst = -1;
    if (length == 8) {
        tm.tm_year = current->tm_year;
    } else if (length == 10) {
        int yy = datedigits(operand, 8);
        tm.tm_year = (yy <= 68 ? 2000 + yy : 1900 + yy) - 1900;
    } else {
        tm.tm_year = datedigits(operand, 8) * 100 + datedigits(operand, 10) - 1900;
    }
    time_t seconds = mktime(&tm);
    if (seconds == -1)
        fatalmsg("mktime:");
    struct timespec to = {seconds, 0};
    if (clock_settime(CLOCK_REALTIME, &to) != 0)
        fatalmsg("clock_settime:");
    return 0;
}

} // namespace

int datemain(int argc, char **argv)
{
    // The clock is read first, before the program's name is known.
    time_t when = time(nullptr);
    if (when == static_cast<time_t>(-1))
        fatalmsg("time:");
    progname = argv[0];
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "d:u")) != -1;) {
        if (c == 'd') {
            when = static_cast<time_t>(needstrtonum(scan.value, 0, LLONG_MAX));
        } else if (c == 'u') {
            if (setenv("TZ", "UTC0", 1) != 0)
                fatalmsg("setenv:");
        } else {
            usage();
        }
    }
    int operands = argc - scan.index;
    if (operands > 1)
        usage();
    if (operands == 1 && argv[scan.index][0] != '+')
        return dateset(argv[scan.index], when);
    const char *format = operands == 1 ? argv[scan.index] + 1 : "%a %b %e %H:%M:%S %Z %Y";
    struct tm *tm = localtime(&when);
    if (tm == nullptr)
        fatalmsg("localtime:");
    return printtime(format, tm);
}
