// User and group lookup that works in both builds of the box.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <vector>

// Like getpwnam, getpwuid, getgrnam and getgrgid. The static build reads
// /etc/passwd and /etc/group itself: the C library's lookup there would load
// shared name-service modules into a static program, which crashes.
struct passwd *lookupusername(const char *name);
struct passwd *lookupuserid(uid_t uid);
struct group *lookupgroupname(const char *name);
struct group *lookupgroupid(gid_t gid);

// The id of a user or group given by name, else by a whole decimal number from 0
// to 4294967295 (needstrtonum's message otherwise). A lookup that fails for another
// reason than a missing account ends the program with "getpwnam %s:" or "getgrnam %s:".
uid_t needuserid(const char *name);
gid_t needgroupid(const char *name);

// The name of a user or group id, or null when the account files have none.
// Each id is looked up once per run: listings and archives ask for the same few
// ids again and again, and every lookup reads the account file.
const char *usernameof(uid_t uid);
const char *groupnameof(gid_t gid);
// The groups a user belongs to, the primary group first (like getgrouplist).
std::vector<gid_t> lookupgroupsof(const char *user, gid_t primary);
// Like getlogin: the account of the login uid the kernel keeps for the process,
// else the terminal's login record; null when there is none. The account is looked
// up as above, since the C library's getlogin would use name-service modules.
const char *loginname();
