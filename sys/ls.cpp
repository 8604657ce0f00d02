// ls: list files and directory contents, one entry per line.
//   usage: ls [-1AacdFfHhiLlnpqRrtUu] [file ...]
//   -1 one per line, with -q's replacement   -A hidden names but . and ..
//   -a all names                             -c status-change time (clears -u)
//   -d operands as themselves                -F type indicators
//   -f -a and -U                             -H follow links of operands
//   -h human sizes                           -i inode numbers
//   -L follow all links                      -l long format
//   -n long format, numeric owners           -p "/" after directories
//   -q unprintable characters as "?"         -R recursive
//   -r reverse order                         -S by size
//   -t by time                               -U directory order
//   -u access time (clears -c)
//
// On a terminal every name goes out with unprintable characters and bytes
// that are not UTF-8 as "?", so that no name can send the terminal a control
// sequence; pipes and files get the bytes as they are.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "accounts.h"
#include "lines.h"
#include "messages.h"
#include "names.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-1AacdFfHhiLlnpqRrtUu] [file ...]\n", progname);
}

struct Flags {
    bool almostall, all, directories, classify, human, inode, followoperands, followall, longform,
        numeric, slash, quote, recursive, reverse, unsorted;
    // 0 leaves entrybefore with nothing but the name to compare.
    char sortkey; // 0, 'S' or 't'
    // Picks the timestamp that fill copies, so it governs both the -t order and the time shown by
    // -l. The last of -c and -u wins.
    char timekey; // 'm', 'c' or 'a'
};

Flags flags{};
NameStyle namestyle = NameStyle::raw;
// Used for link targets and for the path in front of a heading's last name; unlike namestyle it is
// not affected by -q.
NameStyle targetstyle = NameStyle::raw;
int status = 0;
bool header = false;
bool firstlisting = true;
time_t now;

// What one stat or lstat call told about a name. All fields but the name stay 0 when listdir skips
// that call. For a link whose target could be read, device is the target's device while inode is
// still the link's own, so device pairs with targetinode there.
struct ListEntry {
    std::string name;
    mode_t mode = 0;
    mode_t targetmode = 0;
    nlink_t links = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    off_t size = 0;
    time_t time = 0;
    long timensec = 0;
    dev_t device = 0;
    dev_t special = 0;
    ino_t inode = 0;
    ino_t targetinode = 0;
};

// The chain of directories from the operand down to the one being listed.
struct Visited {
    dev_t device;
    ino_t inode;
};
// Pushed and popped by descend, so it holds ancestors and not everything listed so far.
std::vector<Visited> chain;

void fill(ListEntry &e, const struct stat &st)
{
    e.mode = st.st_mode;
    e.links = st.st_nlink;
    e.uid = st.st_uid;
    e.gid = st.st_gid;
    e.size = st.st_size;
    const struct timespec &t = flags.timekey == 'c' ? st.st_ctim : flags.timekey == 'a' ? st.st_atim
                                                                                       : st.st_mtim;
    e.time = t.tv_sec;
    e.timensec = t.tv_nsec;
    e.device = st.st_dev;
    e.special = st.st_rdev;
    e.inode = st.st_ino;
}

// One status call per entry, and the second one only for a link's target.
void examineentry(ListEntry &e, bool follow)
{
    struct stat st;
    // The name is resolved against the working directory, which is why listdir changes into a
    // directory before it examines the entries.
    if ((follow ? stat(e.name.c_str(), &st) : lstat(e.name.c_str(), &st)) != 0)
        fatalmsg("%s %s:", follow ? "stat" : "lstat", e.name.c_str());
    fill(e, st);
    // Reached with a link just when lstat was used. If the target can't be read, targetmode stays
    // 0, which isdirectory and printentry take as "no known target".
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (stat(e.name.c_str(), &target) == 0) {
            e.targetmode = target.st_mode;
            e.device = target.st_dev;
            e.targetinode = target.st_ino;
        }
    }
}

// Larger sizes and newer times come first, with nanoseconds splitting equal seconds and the name's
// bytes settling what is left. Reversal flips the final result, ties included: sizes 20, 10 become
// 10, 20, and equal sizes then run from z to a. Equal entries give false both ways, as std::sort
// requires.
bool entrybefore(const ListEntry &a, const ListEntry &b)
{
    int order = 0;
    if (flags.sortkey == 'S') {
        order = b.size < a.size ? -1 : b.size > a.size ? 1 : 0;
    } else if (flags.sortkey == 't') {
        if (b.time != a.time)
            order = b.time < a.time ? -1 : 1;
        else
            order = b.timensec < a.timensec ? -1 : b.timensec > a.timensec ? 1 : 0;
    }
    if (order == 0)
        order = strcmp(a.name.c_str(), b.name.c_str());
    return flags.reverse ? order > 0 : order < 0;
}

void sortentries(std::vector<ListEntry> &list)
{
    std::sort(list.begin(), list.end(), entrybefore);
}

void out(const char *text, size_t length)
{
    fwrite_unlocked(text, 1, length, stdout);
}

void out(const char *text)
{
    out(text, strlen(text));
}

void printname(const std::string &name)
{
    putname(stdout, name.data(), name.size(), namestyle);
}

// Directories get their slash from -p or -F; the other marks need -F. A regular file counts as
// executable if one of its three x bits is set.
const char *indicator(mode_t mode)
{
    if (S_ISDIR(mode))
        return flags.slash || flags.classify ? "/" : "";
    if (!flags.classify)
        return "";
    if (S_ISLNK(mode))
        return "@";
    if (S_ISFIFO(mode))
        return "|";
    if (S_ISSOCK(mode))
        return "=";
    return mode & 0111 ? "*" : "";
}

// Fills eleven bytes: the type, nine permission characters and the NUL, so the caller's buffer
// must be at least that large.
void modestring(mode_t mode, char *s)
{
    switch (mode & S_IFMT) {
    case S_IFREG: s[0] = '-'; break;
    case S_IFBLK: s[0] = 'b'; break;
    case S_IFCHR: s[0] = 'c'; break;
    case S_IFDIR: s[0] = 'd'; break;
    case S_IFIFO: s[0] = 'p'; break;
    case S_IFLNK: s[0] = 'l'; break;
    case S_IFSOCK: s[0] = 's'; break;
    default: s[0] = '?'; break;
    }
    const char *rwx = "rwxrwxrwx";
    // The mask moves from owner read (0400) down to others' execute (0001), so 0644 gives
    // "rw-r--r--".
    for (int i = 0; i < 9; i++)
        s[1 + i] = mode & (0400 >> i) ? rwx[i] : '-';
    // The special bits share the execute columns, and lower case means execute is set as well:
    // 04755 gives "rwsr-xr-x", 04644 gives "rwSr--r--".
    if (mode & S_ISUID)
        s[3] = mode & 0100 ? 's' : 'S';
    if (mode & S_ISGID)
        s[6] = mode & 0010 ? 's' : 'S';
    if (mode & S_ISVTX)
        s[9] = mode & 0001 ? 't' : 'T';
    s[10] = '\0';
}

// The name of an owner or group, or its number, at most 70 characters.
void ownertext(char *text, const char *name, unsigned id)
{
    // The limit of 71 counts the NUL and must match the owner and group buffers in printentry.
    if (name != nullptr && !flags.numeric)
        snprintf(text, 71, "%s", name);
    else
        snprintf(text, 71, "%u", id);
}

void timetext(char *text, size_t size, time_t t)
{
    struct tm tm;
    // A time that can't be broken down into a date is shown as its plain count of seconds.
    if (localtime_r(&t, &tm) == nullptr) {
        snprintf(text, size, "%lld", static_cast<long long>(t));
        return;
    }
    // 15552000 seconds are 180 days. Older times show the year instead of the clock; a time in the
    // future makes the difference negative and so keeps the clock.
    const char *format = now - t > 15552000 ? "%b %d  %Y" : "%b %d %H:%M";
    // After a return of 0 the buffer's contents are unspecified, so it is made an empty string.
    if (strftime(text, size, format, &tm) == 0)
        text[0] = '\0';
}

// A link's target whole, the buffer grown as far as PATH_MAX needs.
std::string linktarget(const std::string &name)
{
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = readlink(name.c_str(), target.data(), target.size());
        if (n < 0)
            fatalmsg("readlink %s:", name.c_str());
        // readlink neither adds a NUL nor reports a cut, so a completely filled buffer may hold a
        // shortened target and is doubled for another try. A result shorter than the buffer is
        // whole.
        if (static_cast<size_t>(n) < target.size() || target.size() > PATH_MAX) {
            target.resize(static_cast<size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

void printentry(const ListEntry &e)
{
    char line[512];
    if (flags.inode) {
        int n = snprintf(line, sizeof line, "%lu ", static_cast<unsigned long>(e.inode));
        out(line, static_cast<size_t>(n));
    }
    // The short form ends here, so link targets are shown in long format alone.
    if (!flags.longform) {
        printname(e.name);
        out(indicator(e.mode));
        putc_unlocked('\n', stdout);
        return;
    }
    char mode[11];
    modestring(e.mode, mode);
    char owner[71], group[71];
    ownertext(owner, usernameof(e.uid), e.uid);
    ownertext(group, groupnameof(e.gid), e.gid);
    // The precision cuts owner and group to eight characters to hold the columns, however much
    // ownertext supplied.
    int n = snprintf(line, sizeof line, "%s %4ld %-8.8s %-8.8s ", mode, static_cast<long>(e.links),
                     owner, group);
    out(line, static_cast<size_t>(n));
    // Devices show their major and minor numbers in place of a size. With numbers of up to four
    // digits this takes eleven characters, the same as the size column and its space.
    if (S_ISBLK(e.mode) || S_ISCHR(e.mode))
        n = snprintf(line, sizeof line, "%4u, %4u ", major(e.special), minor(e.special));
    else if (flags.human)
        n = snprintf(line, sizeof line, "%10s ", fmtsize(e.size));
    else
        n = snprintf(line, sizeof line, "%10lu ", static_cast<unsigned long>(e.size));
    out(line, static_cast<size_t>(n));
    char when[1024];
    timetext(when, sizeof when, e.time);
    out(when);
    putc_unlocked(' ', stdout);
    printname(e.name);
    out(indicator(e.mode));
    if (S_ISLNK(e.mode)) {
        std::string target = linktarget(e.name);
        out(" -> ");
        putname(stdout, target.data(), target.size(), targetstyle);
        if (e.targetmode != 0)
            out(indicator(e.targetmode));
    }
    putc_unlocked('\n', stdout);
}

// Looks through links whatever the flags say; directorylike and the checks in listdir decide which
// links actually get this far.
bool isdirectory(const ListEntry &e)
{
    return S_ISDIR(e.mode) || (S_ISLNK(e.mode) && S_ISDIR(e.targetmode));
}

// Tells whether a listing uses more than names; if not, listdir saves a status call per entry. An
// option that reads another ListEntry field inside a directory has to be added here, or it will
// see zeros.
bool needstatus()
{
    return flags.classify || flags.inode || flags.longform || flags.slash || flags.recursive ||
           flags.sortkey != 0;
}

void descend(const std::string &prefix, const ListEntry &e);

// Lists one directory and, with -R, those below it. It leaves the working directory changed, and
// descend restores it. The prefix is for display and messages; files are reached by their bare
// names.
void listdir(const std::string &prefix, const ListEntry &entry)
{
    // Opening comes before chdir, so a directory that can't be read costs a warning and status 1
    // while the working directory is unchanged.
    DIR *dir = opendir(entry.name.c_str());
    if (dir == nullptr) {
        warnmsg("opendir %s%s:", prefix.c_str(), entry.name.c_str());
        status = 1;
        return;
    }
    if (chdir(entry.name.c_str()) != 0)
        fatalmsg("chdir %s:", entry.name.c_str());
    std::vector<ListEntry> list;
    bool examine = needstatus();
    for (;;) {
        struct dirent *d = readdir(dir);
        if (d == nullptr)
            break;
        const char *name = d->d_name;
        bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (name[0] == '.' && !flags.all && !flags.almostall)
            continue;
        // Tested apart from -a, so "." and ".." stay out when -A and -a are given together.
        if (dots && flags.almostall)
            continue;
        list.emplace_back();
        list.back().name = name;
        if (examine)
            examineentry(list.back(), flags.followall);
    }
    closedir(dir);
    if (!flags.unsorted)
        sortentries(list);
    // Below an operand the prefix is never empty, so nested directories always get a heading; for
    // operands themselves header decides.
    if (!prefix.empty() || header) {
        putname(stdout, prefix.data(), prefix.size(), targetstyle);
        printname(entry.name);
        out(":\n");
    }
    // The whole directory is printed before the first descent, so a parent's listing is not broken
    // up by its children's.
    for (const ListEntry &e : list)
        printentry(e);
    if (!flags.recursive)
        return;
    // With prefix "" and entry "src" this gives "src/", and a subdirectory "lib" is then headed
    // "src/lib:".
    std::string inner = prefix + entry.name + "/";
    if (inner.size() > 4095)
        fatalmsg("path too long: %s%s\n", prefix.c_str(), entry.name.c_str());
    for (const ListEntry &e : list) {
        // With -a these are in the list; following ".." would climb out of the operand's tree.
        if (e.name == "." || e.name == "..")
            continue;
        if (S_ISLNK(e.mode) && S_ISDIR(e.targetmode) && !flags.followall)
            continue;
        descend(inner, e);
    }
}

void descend(const std::string &prefix, const ListEntry &e)
{
    if (!isdirectory(e))
        return;
    // Both halves must describe the directory itself; for a link, examineentry has already put the
    // target's device in e.device.
    Visited v{e.device, S_ISLNK(e.mode) ? e.targetinode : e.inode};
    // Just the ancestors are compared: a loop is refused, while a directory reached by two
    // separate branches is listed twice.
    for (const Visited &seen : chain) {
        if (seen.device == v.device && seen.inode == v.inode) {
            status = 1;
            warnmsg("%s%s: Already visited\n", prefix.c_str(), e.name.c_str());
            return;
        }
    }
    chain.push_back(v);
    char saved[4096];
    // The absolute path is kept because ".." would not lead back after entering a directory
    // through a link.
    if (getcwd(saved, sizeof saved) == nullptr)
        fatalmsg("getcwd:");
    if (firstlisting)
        firstlisting = false;
    else
        putc_unlocked('\n', stdout);
    listdir(prefix, e);
    chain.pop_back();
    if (chdir(saved) != 0)
        fatalmsg("chdir %s:", saved);
}

// Listed as a directory: one, or a link to one unless the link itself is to be shown.
bool directorylike(const ListEntry &e)
{
    if (flags.directories)
        return false;
    if (S_ISDIR(e.mode))
        return true;
    // A link operand is shown as itself under -F or -l. With -H or -L, examineentry used stat, so
    // the mode is already a directory's and the test above has accepted it.
    return S_ISLNK(e.mode) && S_ISDIR(e.targetmode) && !flags.classify && !flags.longform;
}

// Has static storage because stdout goes on using it after lsmain returns, up to the final flush
// at exit.
char outbuffer[1 << 17];

} // namespace

int lsmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    flags.timekey = 'm';
    int letter;
    while ((letter = nextoption(scan, "1AacdFfHhiLlnpqRrStUu")) != -1) {
        switch (letter) {
        case '1': flags.quote = true; break;
        case 'A': flags.almostall = true; break;
        case 'a': flags.all = true; break;
        case 'c': flags.timekey = 'c'; break;
        case 'd': flags.directories = true; break;
        case 'F': flags.classify = true; break;
        // Any sort key stays set, but listdir no longer sorts; operands are still sorted in
        // lsmain.
        case 'f': flags.all = flags.unsorted = true; break;
        case 'H': flags.followoperands = true; break;
        case 'h': flags.human = true; break;
        case 'i': flags.inode = true; break;
        case 'L': flags.followall = true; break;
        case 'l': flags.longform = true; break;
        case 'n': flags.longform = flags.numeric = true; break;
        case 'p': flags.slash = true; break;
        case 'q': flags.quote = true; break;
        case 'R': flags.recursive = true; break;
        case 'r': flags.reverse = true; break;
        case 'S': flags.sortkey = 'S'; break;
        case 't': flags.sortkey = 't'; break;
        case 'U': flags.unsorted = true; break;
        case 'u': flags.timekey = 'a'; break;
        default: usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;

    // Must come before the first output, as setvbuf requires.
    setvbuf(stdout, outbuffer, _IOFBF, sizeof outbuffer);
    namestyle = namestylefor(1, flags.quote ? NameStyle::printable : NameStyle::raw);
    targetstyle = namestylefor(1, NameStyle::raw);
    // localtime_r is not required to read the time zone setting itself, so it is loaded once here.
    tzset();
    // Taken once, so that all entries are measured against the same moment.
    now = time(nullptr);

    char dot[] = ".";
    char *single[] = {dot};
    if (argc == 0) {
        argc = 1;
        argv = single;
    }
    bool follow = flags.followoperands || flags.followall;
    if (argc == 1) {
        ListEntry e;
        e.name = argv[0];
        examineentry(e, follow);
        if (directorylike(e))
            descend("", e);
        else
            printentry(e);
    } else {
        std::vector<ListEntry> files, dirs;
        for (int i = 0; i < argc; i++) {
            ListEntry e;
            e.name = argv[i];
            examineentry(e, follow);
            (directorylike(e) ? dirs : files).push_back(std::move(e));
        }
        // Headings tell several listings apart: two directories, or one directory beside a file,
        // turn them on. A single operand leaves them off.
        header = dirs.size() > 1 || (dirs.size() == 1 && !files.empty());
        sortentries(files);
        sortentries(dirs);
        for (const ListEntry &e : files)
            printentry(e);
        // This separates the files from the first directory; descend puts the blank line before
        // each later one.
        if (!files.empty() && !dirs.empty())
            putc_unlocked('\n', stdout);
        for (const ListEntry &e : dirs)
            descend("", e);
    }
    return status | closecheck(stdout, "<stdout>");
}
