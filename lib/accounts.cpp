// User and group lookup: the C library's in the dynamic build, the account
// files read directly in the static one.
#include "accounts.h"

#include "messages.h"
#include "numbers.h"

#include <cerrno>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

// Defined by the linker only in a dynamically linked program.
extern "C" int _DYNAMIC[] __attribute__((weak));

namespace {

bool linkedstatically()
{
    return _DYNAMIC == nullptr;
}

// Splits one line of an account file at colons, in place.
std::vector<char *> splitfields(char *line)
{
    std::vector<char *> fields;
    line[strcspn(line, "\n")] = '\0';
    fields.push_back(line);
    for (char *p = line; (p = strchr(p, ':')) != nullptr;) {
        *p++ = '\0';
        fields.push_back(p);
    }
    return fields;
}

bool wholeid(const char *text, unsigned long &value)
{
    char *end;
    value = strtoul(text, &end, 10);
    return end != text && *end == '\0';
}

// The entry is kept until the next lookup, like the C library's.
struct passwd userentry;
std::string userline;
struct group groupentry;
std::string groupline;
std::vector<char *> members;

// The last id looked up and whether it was found, for the static build.
bool useridkept = false;
uid_t keptuid;
bool userfound;
bool groupidkept = false;
gid_t keptgid;
bool groupfound;

// Reads an account file line by line into the kept line until match, given the
// line's colon-separated fields, accepts one; false when none does.
template <class Match>
bool scanaccounts(const char *path, size_t fields, std::string &kept, Match match)
{
    FILE *f = fopen(path, "re");
    if (f == nullptr)
        return false;
    char *line = nullptr;
    size_t size = 0;
    bool found = false;
    while (!found && getline(&line, &size, f) > 0) {
        kept = line;
        std::vector<char *> v = splitfields(kept.data());
        found = v.size() >= fields && match(v);
    }
    free(line);
    fclose(f);
    return found;
}

struct passwd *finduser(const char *name, uid_t uid, bool byname)
{
    bool found = scanaccounts("/etc/passwd", 7, userline, [&](std::vector<char *> &v) {
        unsigned long id, gid;
        if (!wholeid(v[2], id) || !wholeid(v[3], gid))
            return false;
        if (byname ? strcmp(v[0], name) != 0 : id != uid)
            return false;
        userentry = {v[0], v[1], static_cast<uid_t>(id), static_cast<gid_t>(gid), v[4], v[5], v[6]};
        return true;
    });
    return found ? &userentry : nullptr;
}

struct group *findgroup(const char *name, gid_t gid, bool byname)
{
    bool found = scanaccounts("/etc/group", 4, groupline, [&](std::vector<char *> &v) {
        unsigned long id;
        if (!wholeid(v[2], id))
            return false;
        if (byname ? strcmp(v[0], name) != 0 : id != gid)
            return false;
        members.clear();
        for (char *p = v[3]; *p != '\0';) {
            members.push_back(p);
            p += strcspn(p, ",");
            if (*p == ',')
                *p++ = '\0';
        }
        members.push_back(nullptr);
        groupentry = {v[0], v[1], static_cast<gid_t>(id), members.data()};
        return true;
    });
    return found ? &groupentry : nullptr;
}

} // namespace

struct passwd *lookupusername(const char *name)
{
    if (!linkedstatically())
        return getpwnam(name);
    useridkept = false; // the entry it answered with is overwritten
    return finduser(name, 0, true);
}

struct passwd *lookupuserid(uid_t uid)
{
    if (!linkedstatically())
        return getpwuid(uid);
    // The kept entry answers a repeated id without another pass over the file.
    if (useridkept && keptuid == uid)
        return userfound ? &userentry : nullptr;
    struct passwd *p = finduser(nullptr, uid, false);
    userfound = p != nullptr;
    keptuid = uid;
    useridkept = true;
    return p;
}

struct group *lookupgroupname(const char *name)
{
    if (!linkedstatically())
        return getgrnam(name);
    groupidkept = false;
    return findgroup(name, 0, true);
}

struct group *lookupgroupid(gid_t gid)
{
    if (!linkedstatically())
        return getgrgid(gid);
    if (groupidkept && keptgid == gid)
        return groupfound ? &groupentry : nullptr;
    struct group *g = findgroup(nullptr, gid, false);
    groupfound = g != nullptr;
    keptgid = gid;
    groupidkept = true;
    return g;
}

namespace {

// These say "no such account" in one name service or another (and ENOENT is what
// the static build's reader leaves when the account file is absent); anything
// else is trouble.
bool lookupmiss()
{
    return errno == 0 || errno == ENOENT || errno == ESRCH || errno == EBADF || errno == EPERM;
}

} // namespace

uid_t needuserid(const char *name)
{
    errno = 0;
    if (struct passwd *p = lookupusername(name))
        return p->pw_uid;
    if (!lookupmiss())
        fatalmsg("getpwnam %s:", name);
    return static_cast<uid_t>(needstrtonum(name, 0, 4294967295LL));
}

gid_t needgroupid(const char *name)
{
    errno = 0;
    if (struct group *g = lookupgroupname(name))
        return g->gr_gid;
    if (!lookupmiss())
        fatalmsg("getgrnam %s:", name);
    return static_cast<gid_t>(needstrtonum(name, 0, 4294967295LL));
}

namespace {

// A name per id, looked up once: a miss is remembered as well as a name.
template <class Id, class Lookup>
const char *cachedname(std::unordered_map<Id, std::optional<std::string>> &names, Id id, Lookup lookup)
{
    auto it = names.find(id);
    if (it == names.end()) {
        const char *name = lookup(id);
        it = names.emplace(id, name ? std::optional<std::string>(name) : std::nullopt).first;
    }
    return it->second ? it->second->c_str() : nullptr;
}

} // namespace

const char *usernameof(uid_t uid)
{
    static std::unordered_map<uid_t, std::optional<std::string>> names;
    return cachedname(names, uid, [](uid_t id) -> const char * {
        struct passwd *p = lookupuserid(id);
        return p ? p->pw_name : nullptr;
    });
}

const char *groupnameof(gid_t gid)
{
    static std::unordered_map<gid_t, std::optional<std::string>> names;
    return cachedname(names, gid, [](gid_t id) -> const char * {
        struct group *g = lookupgroupid(id);
        return g ? g->gr_name : nullptr;
    });
}

std::vector<gid_t> lookupgroupsof(const char *user, gid_t primary)
{
    std::vector<gid_t> groups{primary};
    if (!linkedstatically()) {
        int count = 32;
        for (;;) {
            groups.resize(count);
            int got = count;
            if (getgrouplist(user, primary, groups.data(), &got) >= 0) {
                groups.resize(got);
                return groups;
            }
            count = got > count ? got : count * 2;
        }
    }
    std::string kept;
    scanaccounts("/etc/group", 4, kept, [&](std::vector<char *> &v) {
        unsigned long id;
        if (!wholeid(v[2], id) || static_cast<gid_t>(id) == primary)
            return false;
        for (char *p = v[3]; *p != '\0';) {
            size_t n = strcspn(p, ",");
            if (n == strlen(user) && strncmp(p, user, n) == 0) {
                groups.push_back(static_cast<gid_t>(id));
                break;
            }
            p += n;
            if (*p == ',')
                p++;
        }
        return false;
    });
    return groups;
}

namespace {

// The login user id of the process; false when none was set.
bool loginuid(uid_t &uid)
{
    int fd = open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[32];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return false;
    text[length] = '\0';
    char *end;
    errno = 0;
    unsigned long value = strtoul(text, &end, 10);
    if (errno != 0 || end == text || value >= static_cast<uid_t>(-1))
        return false;
    uid = static_cast<uid_t>(value);
    return true;
}

} // namespace

const char *loginname()
{
    uid_t uid;
    if (loginuid(uid)) {
        struct passwd *entry = lookupuserid(uid);
        return entry != nullptr ? entry->pw_name : nullptr;
    }
    // Without a login uid the C library reads only the login records.
    return getlogin();
}
