// touch: set the access and modification times of files, creating missing ones.
//   usage: touch [-acm] [-d time | -r ref_file | -t time | -T time] file ...
//   -a, -m  only the access, only the modification time
//   -c      create nothing
//   -d, -t  a date-time text; -T seconds since the epoch; -r another file's times
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-acm] [-d time | -r ref_file | -t time | -T time] file ...\n", progname);
}

// A form by its length: the strptime format and where its digits stand
// ('9' a digit, any other character itself).
struct TimeForm {
    size_t length;
    const char *format;
    const char *shape;
    bool thisyear;
};

constexpr TimeForm timeforms[] = {
    {8, "%m%d%H%M", "99999999", true},
    {10, "%y%m%d%H%M", "9999999999", false},
    {11, "%m%d%H%M.%S", "99999999.99", true},
    {12, "%Y%m%d%H%M", "999999999999", false},
    {13, "%y%m%d%H%M.%S", "9999999999.99", false},
    {15, "%Y%m%d%H%M.%S", "999999999999.99", false},
    {19, "%Y-%m-%dT%H:%M:%S", "9999-99-99T99:99:99", false},
};

bool fitsshape(const char *text, const char *shape)
{
    for (; *shape != '\0'; text++, shape++) {
        if (*shape == '9' ? !isdigit(static_cast<unsigned char>(*text)) : *text != *shape)
            return false;
    }
    return *text == '\0';
}

time_t touchtime(const char *text)
{
    time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1))
        fatalmsg("time:");
    struct tm *current = localtime(&now);
    if (current == nullptr)
        fatalmsg("localtime:");
    size_t length = strlen(text);
    bool utc = false;
    char body[20];
    if (length == 20) {
        if (text[19] != 'Z')
            fatalmsg("Invalid time zone\n");
        utc = true;
        length = 19;
    }
    const TimeForm *form = nullptr;
    for (const TimeForm &f : timeforms)
        if (f.length == length)
            form = &f;
    if (form == nullptr)
        fatalmsg("Invalid date format length\n");
    memcpy(body, text, length);
    body[length] = '\0';
    // strptime alone takes blanks for zeros and stops early; only the whole
    // text, a digit at every digit position, is a date.
    struct tm tm {};
    tm.tm_isdst = -1;
    const char *end = fitsshape(body, form->shape) ? strptime(body, form->format, &tm) : nullptr;
    if (end == nullptr || *end != '\0')
        fatalmsg("strptime %s: Invalid date format\n", text);
    if (form->thisyear)
        tm.tm_year = current->tm_year;
    tm.tm_isdst = utc ? 0 : -1;
    return utc ? timegm(&tm) : mktime(&tm);
}

struct Touch {
    struct timespec times[2] = {{0, UTIME_NOW}, {0, 0}};
    bool create = true;
};

void touchfile(const Touch &t, const char *path)
{
    if (utimensat(AT_FDCWD, path, t.times, 0) == 0)
        return;
    if (errno != ENOENT)
        fatalmsg("utimensat %s:", path);
    if (!t.create)
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        fatalmsg("open %s:", path);
    if (futimens(fd, t.times) != 0)
        fatalmsg("futimens %s:", path);
    close(fd);
}

} // namespace

int touchmain(int argc, char **argv)
{
    progname = argv[0];
    Touch t;
    bool access = false, modify = false, reference = false;
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "acmd:r:t:T:")) != -1;) {
        switch (c) {
        case 'a':
            access = true;
            break;
        case 'm':
            modify = true;
            break;
        case 'c':
            t.create = false;
            break;
        case 'd':
        case 't':
            t.times[0] = {touchtime(scan.value), 0};
            break;
        case 'T':
            t.times[0] = {static_cast<time_t>(needstrtonum(scan.value, 0, LLONG_MAX)), 0};
            break;
        case 'r': {
            struct stat st;
            if (stat(scan.value, &st) != 0)
                fatalmsg("stat '%s':", scan.value);
            t.times[0] = st.st_atim;
            t.times[1] = st.st_mtim;
            reference = true;
            break;
        }
        default:
            usage();
        }
    }
    if (scan.index >= argc)
        usage();
    if (!access && !modify)
        access = modify = true;
    if (!reference)
        t.times[1] = t.times[0];
    if (!access)
        t.times[0].tv_nsec = UTIME_OMIT;
    if (!modify)
        t.times[1].tv_nsec = UTIME_OMIT;
    for (int i = scan.index; i < argc; i++)
        touchfile(t, argv[i]);
    return 0;
}
