// cron's table: reading the crontab, parsing and matching its fields, and
// cron's messages to the system log or the standard streams.
#include "crontab.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <syslog.h>

#include "accounts.h"
#include "lines.h"

// Holds the table as a linked list beside the account of the file's owner. Loading checks the open
// file's mode and owner first, then turns each line into an entry through parsefield(), whose
// matchers entrymatches() later tests against a broken-down time. One bad line discards the whole
// table. Entries are appended to the list as it stands, so a reload needs freecrontab() before it.
// Messages pass through one function that picks the stream or syslog by cronforeground.
CronEntry *crontab = nullptr;
const char *crontabpath = "/etc/crontab";
CronOwner crontabowner;
bool cronforeground = false;

namespace {

// Address of the pointer the next entry goes into: crontab itself while the list is empty, else
// the last entry's next, so appending needs no walk.
CronEntry **crontabtail = &crontab;

struct FieldRule {
    const char *name;
    int64_t min, max;
    int64_t wrap; // what 0 counts as for a step
};

const FieldRule fields[5] = {
    {"min", 0, 59, 60}, {"hour", 0, 23, 24}, {"mday", 1, 31, 0}, {"mon", 1, 12, 0}, {"wday", 0, 6, 7},
};

// A run of decimal digits from text, up to end: false when empty or too big.
bool number(const char *text, const char *end, int64_t *value)
{
    if (text == end)
        return false;
    int64_t n = 0;
    for (const char *p = text; p < end; p++) {
        if (*p < '0' || *p > '9')
            return false;
        int digit = *p - '0';
        // Tested before multiplying, as signed overflow is undefined: with n at
        // 922337203685477580, a further 7 still fits and an 8 is refused.
        if (n > (INT64_MAX - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    *value = n;
    return true;
}

void vlog(int priority, FILE *stream, const char *format, va_list args)
{
    if (cronforeground) {
        vfprintf(stream, format, args);
    } else {
        vsyslog(priority, format, args);
    }
}

void appendentry(CronEntry *entry)
{
    entry->next = nullptr;
    // The address of the pointer that leads to this entry, so that it can be unhooked without a
    // search.
    entry->link = crontabtail;
    *crontabtail = entry;
    crontabtail = &entry->next;
}

void forgetowner()
{
    free(crontabowner.name);
    free(crontabowner.home);
    crontabowner = CronOwner{};
}

// The owner and mode of the opened crontab: 0 when it may be used.
int checkowner(FILE *file)
{
    struct stat st;
    // Asks about the open descriptor and not the path, so the answer concerns the very file that
    // is read, even if the path is replaced meanwhile.
    if (fstat(fileno(file), &st) != 0) {
        logerr("error: can't stat %s: %s\n", crontabpath, strerror(errno));
        return -1;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        logerr("error: %s is writable by group or others, refused\n", crontabpath);
        return -1;
    }
    struct passwd *pw = lookupuserid(st.st_uid);
    if (pw == nullptr) {
        logerr("error: the owner %ld of %s has no account, refused\n", static_cast<long>(st.st_uid), crontabpath);
        return -1;
    }
    crontabowner.uid = pw->pw_uid;
    crontabowner.gid = pw->pw_gid;
    crontabowner.name = needstrdup(pw->pw_name);
    crontabowner.home = needstrdup(pw->pw_dir);
    crontabowner.groups = lookupgroupsof(crontabowner.name, crontabowner.gid);
    return 0;
}

// One line (not a comment, not empty) into a new entry at the end of the list.
int parseline(char *line, int number)
{
    CronEntry *entry = static_cast<CronEntry *>(needcalloc(1, sizeof *entry));
    char *cursor = line;
    for (int i = 0; i < 5; i++) {
        char *token;
        // Two separators in a row give an empty token, which is skipped and not taken for a field.
        do
            token = nexttoken(&cursor, " \t\n");
        while (token != nullptr && *token == '\0');
        if (token == nullptr || parsefield(token, fields[i].min, fields[i].max, &entry->matchers[i]) != 0) {
            logerr("error: failed to parse `%s' field on line %d\n", fields[i].name, number);
            // Only the i matchers before this one can own values, since parsefield() leaves none
            // behind on failure; the entry is not linked yet.
            freefields(entry, i);
            return -1;
        }
    }
    if (cursor != nullptr) {
        cursor += strspn(cursor, " \t");
        cursor[strcspn(cursor, "\n")] = '\0';
    }
    if (cursor == nullptr || *cursor == '\0') {
        logerr("error: missing `cmd' field on line %d\n", number);
        freefields(entry, 5);
        return -1;
    }
    entry->command = needstrdup(cursor);
    appendentry(entry);
    return 0;
}

} // namespace

int loadcrontab()
{
    forgetowner();
    FILE *file = fopen(crontabpath, "re");
    if (file == nullptr) {
        logerr("error: can't open %s: %s\n", crontabpath, strerror(errno));
        return -1;
    }
    int result = checkowner(file);
    char *line = nullptr;
    size_t size = 0;
    for (int number = 1; result == 0 && getline(&line, &size, file) >= 0; number++) {
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\0')
            continue;
        result = parseline(line, number);
    }
    free(line);
    fclose(file);
    if (result != 0) {
        freecrontab();
        forgetowner();
    }
    return result;
}

int parsefield(const char *text, int64_t min, int64_t max, FieldMatcher *matcher)
{
    // Set before any check, so that on every failure the matcher owns nothing and freefields() can
    // still take the entry.
    matcher->kind = MATCH_INVALID;
    matcher->values = nullptr;
    matcher->count = 0;
    const char *end = text + strlen(text);
    // The first character after the leading digits picks the form: 5 ends there, 1-5 stops at the
    // dash and 1,5 at the comma. Forms don't mix: 1-5,7 is taken as a range and fails on the text
    // 5,7.
    const char *p = text + strspn(text, "0123456789");
    int64_t values[2];
    std::vector<int64_t> list;
    int kind = MATCH_INVALID;
    if (*p == '\0') {
        if (!number(text, end, &values[0]))
            return -1;
        kind = MATCH_VALUE;
        list.assign(values, values + 1);
    } else if (*p == '*') {
        if (strcmp(text, "*") == 0) {
            matcher->kind = MATCH_ANY;
            return 0;
        }
        if (strncmp(text, "*/", 2) != 0 || !number(text + 2, end, &values[0]) || values[0] == 0)
            return -1;
        // A step may not exceed the field's largest value.
        if (values[0] < 1 || values[0] > max)
            return -1;
        kind = MATCH_STEP;
        list.assign(values, values + 1);
        min = 1;
    } else if (*p == '-') {
        if (!number(text, p, &values[0]) || !number(p + 1, end, &values[1]))
            return -1;
        kind = MATCH_RANGE;
        list.assign(values, values + 2);
    } else if (*p == ',') {
        for (const char *from = text;;) {
            const char *comma = strchr(from, ',');
            const char *stop = comma != nullptr ? comma : end;
            int64_t n;
            if (!number(from, stop, &n))
                return -1;
            list.push_back(n);
            if (comma == nullptr)
                break;
            from = comma + 1;
        }
        kind = MATCH_LIST;
    } else {
        return -1;
    }
    for (int64_t v : list)
        if (v < min || v > max)
            return -1;
    matcher->values = static_cast<int64_t *>(needcalloc(list.size(), sizeof(int64_t)));
    memcpy(matcher->values, list.data(), list.size() * sizeof(int64_t));
    matcher->count = static_cast<int>(list.size());
    matcher->kind = kind;
    return 0;
}

int entrymatches(const CronEntry *entry, const struct tm *time)
{
    const int64_t now[5] = {time->tm_min, time->tm_hour, time->tm_mday, time->tm_mon + 1, time->tm_wday};
    for (int i = 0; i < 5; i++) {
        const FieldMatcher &m = entry->matchers[i];
        int64_t v = now[i];
        bool match = false;
        switch (m.kind) {
        case MATCH_ANY:
            match = true;
            break;
        case MATCH_VALUE:
            match = v == m.values[0];
            break;
        case MATCH_RANGE:
            match = m.values[0] <= v && v <= m.values[1];
            break;
        case MATCH_STEP: {
            int64_t w = v > 0 ? v : fields[i].wrap;
            match = w % m.values[0] == 0;
            break;
        }
        case MATCH_LIST:
            for (int k = 0; k < m.count && !match; k++)
                match = v == m.values[k];
            break;
        default:
            break;
        }
        // With both mday and wday given, the day has to satisfy both.
        if (!match)
            return 0;
    }
    return 1;
}

// Frees the first n matchers, and with n above 5 the command as well. The entry itself goes in
// every case, so it must not stay reachable from the list.
void freefields(CronEntry *entry, int n)
{
    for (int i = 0; i < n && i < 5; i++)
        free(entry->matchers[i].values);
    if (n > 5)
        free(entry->command);
    free(entry);
}

void freecrontab()
{
    for (CronEntry *entry = crontab; entry != nullptr;) {
        CronEntry *next = entry->next;
        freefields(entry, 6);
        entry = next;
    }
    crontab = nullptr;
    // The tail may point into an entry just freed, and the next append would write there.
    crontabtail = &crontab;
}

// Gives the minute since the epoch to check, or -1 for none. With lastchecked at 100, minute 101
// gives 101, 95 to 100 give -1, and 94 gives 94. After a jump forward only the current minute is
// returned, not those passed over.
long long minutetocheck(long long lastchecked, time_t now)
{
    // A clock set back this far starts cron again from the new time.
    constexpr long long SETBACK_MINUTES = 5;
    long long minute = static_cast<long long>(now) / 60;
    if (minute > lastchecked || minute < lastchecked - SETBACK_MINUTES)
        return minute;
    return -1;
}

void loginfo(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(LOG_INFO, stdout, format, args);
    va_end(args);
    // stdout may be buffered when it is no terminal, so the message is pushed out at once.
    fflush(stdout);
}

void logwarn(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(LOG_WARNING, stderr, format, args);
    va_end(args);
}

void logerr(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(LOG_ERR, stderr, format, args);
    va_end(args);
}
