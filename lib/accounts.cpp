// User and group lookup: the C library's in the dynamic build, the account
// files read directly in the static one.
#include "accounts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    return linkedstatically() ? finduser(name, 0, true) : getpwnam(name);
}

struct passwd *lookupuserid(uid_t uid)
{
    return linkedstatically() ? finduser(nullptr, uid, false) : getpwuid(uid);
}

struct group *lookupgroupname(const char *name)
{
    return linkedstatically() ? findgroup(name, 0, true) : getgrnam(name);
}

struct group *lookupgroupid(gid_t gid)
{
    return linkedstatically() ? findgroup(nullptr, gid, false) : getgrgid(gid);
}
