// cron's table: the crontab reader, the field parser, the test of an entry
// against a local time, the choice of the minute to check on a wake-up, and
// cron's message functions.
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/types.h>
#include <vector>

#include "messages.h"

constexpr int MATCH_INVALID = 0;
constexpr int MATCH_ANY = 1;
constexpr int MATCH_VALUE = 2;
constexpr int MATCH_RANGE = 3;
constexpr int MATCH_STEP = 4;
constexpr int MATCH_LIST = 5;

struct FieldMatcher {
    int kind;
    int64_t *values; // the value, the two bounds, the step, or the list
    int count;
};

struct CronEntry {
    FieldMatcher matchers[5]; // minute, hour, day of month, month, day of week
    char *command;
    CronEntry *next;
    CronEntry **link; // the pointer that points to this entry
};

// Who the loaded crontab belongs to: jobs of a crontab that is not cron's
// own user's run as its owner when cron runs as root.
struct CronOwner {
    uid_t uid = 0;
    gid_t gid = 0;
    char *name = nullptr;
    char *home = nullptr;
    std::vector<gid_t> groups; // the primary group first
};

extern CronEntry *crontab;      // the entries in file order
extern const char *crontabpath; // "/etc/crontab" unless -f names another
extern CronOwner crontabowner;
extern bool cronforeground;     // -n: messages to standard output and error

// Reads crontabpath into the entry list, all or nothing: 0, or -1 after an
// error (reported through logerr) with the list empty. A file writable by
// group or others, or whose owner has no account, is refused.
int loadcrontab();
// One field's text into a matcher: 0 when valid, -1 when not.
int parsefield(const char *text, int64_t min, int64_t max, FieldMatcher *matcher);
// 1 when all five fields match the broken-down local time.
int entrymatches(const CronEntry *entry, const struct tm *time);
void freecrontab();
// Frees the value arrays of the first n matchers (6: all five and the command), then the entry.
void freefields(CronEntry *entry, int n);

// The epoch minute to check on a wake-up at now, given the minute last
// checked; -1 when there is none (woken early, or twice in one minute). After
// the clock was set back by more than a few minutes, the new time counts.
long long minutetocheck(long long lastchecked, time_t now);

void loginfo(const char *format, ...) KOREL_PRINTF(1, 2);
void logwarn(const char *format, ...) KOREL_PRINTF(1, 2);
void logerr(const char *format, ...) KOREL_PRINTF(1, 2);
