// cron's table: every field form and error, matching on synthetic local
// times, all-or-nothing reading, and the choice of the minute to check.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "crontab.h"

namespace {

// One field text with its allowed range and the matcher expected from it.
struct FieldCase {
    const char *text;
    // Both ends are allowed values.
    int64_t min, max;
    int kind; // MATCH_INVALID: rejected
    // What the matcher stores: the number itself, the step, the two ends of a range, or each list
    // item in order; nothing for a plain "*".
    std::vector<int64_t> values;
};

const FieldCase fieldcases[] = {
    {"*", 0, 59, MATCH_ANY, {}},
    {"5", 0, 59, MATCH_VALUE, {5}},
    {"0", 0, 59, MATCH_VALUE, {0}},
    {"59", 0, 59, MATCH_VALUE, {59}},
    {"007", 0, 59, MATCH_VALUE, {7}},
    {"60", 0, 59, MATCH_INVALID, {}},
    {"0", 1, 31, MATCH_INVALID, {}},
    {"*/15", 0, 59, MATCH_STEP, {15}},
    {"*/59", 0, 59, MATCH_STEP, {59}},
    {"*/0", 0, 59, MATCH_INVALID, {}},
    {"*/60", 0, 59, MATCH_INVALID, {}},
    {"*/7", 0, 6, MATCH_INVALID, {}},
    {"*/6", 0, 6, MATCH_STEP, {6}},
    {"*/", 0, 59, MATCH_INVALID, {}},
    {"*/5x", 0, 59, MATCH_INVALID, {}},
    {"**", 0, 59, MATCH_INVALID, {}},
    {"5*", 0, 59, MATCH_INVALID, {}},
    {"*5", 0, 59, MATCH_INVALID, {}},
    {"1-5", 0, 59, MATCH_RANGE, {1, 5}},
    {"5-2", 0, 23, MATCH_RANGE, {5, 2}},
    {"1-60", 0, 59, MATCH_INVALID, {}},
    {"-1", 0, 59, MATCH_INVALID, {}},
    {"1-", 0, 59, MATCH_INVALID, {}},
    {"1-5/2", 0, 59, MATCH_INVALID, {}},
    {"1-3,5", 0, 59, MATCH_INVALID, {}},
    {"1,2,3", 0, 59, MATCH_LIST, {1, 2, 3}},
    {"1,60", 0, 59, MATCH_INVALID, {}},
    {"1,,2", 0, 59, MATCH_INVALID, {}},
    {"1,", 0, 59, MATCH_INVALID, {}},
    {",1", 0, 59, MATCH_INVALID, {}},
    {"1,2-3", 0, 59, MATCH_INVALID, {}},
    {"1,*", 0, 59, MATCH_INVALID, {}},
    {"jan", 1, 12, MATCH_INVALID, {}},
    {"mon", 0, 6, MATCH_INVALID, {}},
    {"99999999999999999999", 0, 59, MATCH_INVALID, {}},
    {"5a", 0, 59, MATCH_INVALID, {}},
};

TEST(Crontab, FieldForms)
{
    for (const FieldCase &c : fieldcases) {
        SCOPED_TRACE(c.text);
        FieldMatcher m;
        int result = parsefield(c.text, c.min, c.max, &m);
        EXPECT_EQ(result, c.kind == MATCH_INVALID ? -1 : 0);
        // After a rejection the matcher is not looked at or freed, as it was never initialized
        // here.
        if (result != 0)
            continue;
        EXPECT_EQ(m.kind, c.kind);
        // This has to stop the test on a mismatch, or the loop below could index past the expected
        // values.
        ASSERT_EQ(m.count, static_cast<int>(c.values.size()));
        for (int i = 0; i < m.count; i++)
            EXPECT_EQ(m.values[i], c.values[i]);
        // The caller owns the values that a successful parse stores.
        free(m.values);
    }
}

// An entry from the five field texts (the command "x").
CronEntry *entryof(const char *min, const char *hour, const char *mday, const char *mon, const char *wday)
{
    // The limits stand in field order: minute, hour, day of the month, month, day of the week with
    // Sunday as 0.
    static const int64_t bounds[5][2] = {{0, 59}, {0, 23}, {1, 31}, {1, 12}, {0, 6}};
    const char *texts[5] = {min, hour, mday, mon, wday};
    // The zeroed memory leaves the next pointer null, so the entry stands alone. The caller hands
    // it to freefields when done.
    CronEntry *entry = static_cast<CronEntry *>(calloc(1, sizeof(CronEntry)));
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(parsefield(texts[i], bounds[i][0], bounds[i][1], &entry->matchers[i]), 0) << texts[i];
    entry->command = strdup("x");
    return entry;
}

// A local time: year, month (1-12), day, hour, minute; the day of the week from mktime.
struct tm at(int year, int month, int day, int hour, int minute)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    // timegm fills in tm_wday and treats the fields as UTC, so the host's time zone or a daylight
    // saving change cannot shift the hour.
    timegm(&t);
    return t;
}

// The minutes of one hour at which the entry is due.
std::vector<int> dueminutes(CronEntry *entry, struct tm base)
{
    // base is a copy, so stepping its minute does not disturb the caller's time; the hour and date
    // stay the same for all 60 tries.
    std::vector<int> due;
    for (int m = 0; m < 60; m++) {
        base.tm_min = m;
        if (entrymatches(entry, &base))
            due.push_back(m);
    }
    return due;
}

TEST(Crontab, StepsAndTheirWrapValues)
{
    CronEntry *quarter = entryof("*/15", "*", "*", "*", "*");
    EXPECT_EQ(dueminutes(quarter, at(2026, 3, 1, 10, 0)), (std::vector<int>{0, 15, 30, 45}));
    freefields(quarter, 6);

    // Minute 0 counts as 60, which 7 does not divide.
    CronEntry *seven = entryof("*/7", "*", "*", "*", "*");
    // 60 % 7 = 4, so minute 0 is absent, although a plain 0 % 7 would have let it in.
    EXPECT_EQ(dueminutes(seven, at(2026, 3, 1, 10, 0)), (std::vector<int>{7, 14, 21, 28, 35, 42, 49, 56}));
    freefields(seven, 6);

    // Hour 0 counts as 24.
    CronEntry *five = entryof("0", "*/5", "*", "*", "*");
    std::vector<int> hours;
    for (int h = 0; h < 24; h++) {
        struct tm t = at(2026, 3, 1, h, 0);
        if (entrymatches(five, &t))
            hours.push_back(h);
    }
    // 24 % 5 = 4, so midnight is not due.
    EXPECT_EQ(hours, (std::vector<int>{5, 10, 15, 20}));
    freefields(five, 6);

    // Sunday counts as 7: */2 is Tuesday, Thursday and Saturday; */1 every day.
    CronEntry *two = entryof("0", "0", "*", "*", "*/2");
    CronEntry *one = entryof("0", "0", "*", "*", "*/1");
    std::vector<int> days;
    for (int d = 1; d <= 7; d++) { // 2026-03-01 is a Sunday
        struct tm t = at(2026, 3, d, 0, 0);
        if (entrymatches(two, &t))
            days.push_back(t.tm_wday);
        EXPECT_TRUE(entrymatches(one, &t)) << d;
    }
    EXPECT_EQ(days, (std::vector<int>{2, 4, 6}));
    freefields(two, 6);
    freefields(one, 6);
}

// An entry is due only when all five fields match. When both the day of the month and the day of
// the week are restricted, one of them matching is not enough.
TEST(Crontab, BothDayFieldsAndDates)
{
    struct Due {
        const char *fields[5];
        struct tm time;
        bool due;
    };
    // The backward range "5-2" does not wrap around midnight and matches nothing at hour 3. In the
    // last two cases the dates are a Monday and a Sunday, so the weekday range "1-5" alone decides
    // between them.
    const Due cases[] = {
        {{"0", "12", "1", "1", "*"}, at(2027, 1, 1, 12, 0), true},
        {{"0", "12", "1", "1", "*"}, at(2027, 1, 1, 12, 1), false},
        {{"0", "12", "1", "1", "*"}, at(2027, 2, 1, 12, 0), false},
        {{"0", "0", "*", "12", "*"}, at(2026, 12, 31, 0, 0), true},
        {{"0", "0", "*", "12", "*"}, at(2026, 12, 1, 0, 0), true},
        {{"0", "0", "*", "12", "*"}, at(2027, 1, 1, 0, 0), false},
        {{"0", "0", "*", "12", "*"}, at(2026, 12, 15, 0, 1), false},
        // A Friday the 13th needs both day fields.
        {{"0", "0", "13", "*", "5"}, at(2026, 2, 13, 0, 0), true},
        {{"0", "0", "13", "*", "5"}, at(2026, 4, 13, 0, 0), false}, // the 13th, a Monday
        {{"0", "0", "13", "*", "5"}, at(2026, 2, 20, 0, 0), false}, // a Friday, not the 13th
        {{"0", "0", "13", "*", "5"}, at(2026, 11, 13, 0, 0), true},
        {{"*", "5-2", "*", "*", "*"}, at(2026, 1, 1, 3, 0), false},
        {{"1,2,3", "1-3", "*", "*", "1-5"}, at(2026, 3, 2, 2, 3), true},
        {{"1,2,3", "1-3", "*", "*", "1-5"}, at(2026, 3, 1, 2, 3), false},
    };
    for (const Due &c : cases) {
        CronEntry *entry = entryof(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4]);
        // The result is compared with exactly 1, so another nonzero value would count as not due.
        EXPECT_EQ(entrymatches(entry, &c.time) == 1, c.due)
            << c.fields[0] << " " << c.fields[1] << " " << c.fields[2] << " " << c.fields[3] << " " << c.fields[4]
            << " at " << c.time.tm_year + 1900 << "-" << c.time.tm_mon + 1 << "-" << c.time.tm_mday << " "
            << c.time.tm_hour << ":" << c.time.tm_min;
        freefields(entry, 6);
    }
}

// Reads a crontab of this text; returns the result, the commands in order and
// what logerr said.
struct Loaded {
    // What loadcrontab returned: 0, or -1 when the file was refused.
    int result;
    std::vector<std::string> commands;
    std::string errors;
};

// Writes the text to a temporary file, loads it through the global crontabpath and copies out the
// commands before the table is freed. The default mode has no write bit for group or others, which
// the reader would refuse.
Loaded load(const std::string &text, mode_t mode = 0644)
{
    char path[] = "/tmp/crontab-test-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // mkstemp creates the file with mode 0600, and fchmod ignores the umask, so the file has
    // exactly the requested mode.
    fchmod(fd, mode);
    close(fd);
    // This points into the local array, so it is good only until load returns; a later caller of
    // loadcrontab has to set it again.
    crontabpath = path;
    cronforeground = true;
    // The capture starts just before the load and ends right after it, so errors holds the
    // messages of this one call.
    testing::internal::CaptureStderr();
    Loaded loaded;
    loaded.result = loadcrontab();
    loaded.errors = testing::internal::GetCapturedStderr();
    for (CronEntry *entry = crontab; entry != nullptr; entry = entry->next)
        loaded.commands.push_back(entry->command);
    // The commands were copied into strings above, so they stay good after the table is gone.
    freecrontab();
    unlink(path);
    return loaded;
}

TEST(Crontab, Reading)
{
    struct ReadCase {
        const char *name;
        std::string text;
        int result;
        std::vector<std::string> commands;
        std::string errors;
    };
    std::string ninegood;
    for (int i = 0; i < 9; i++)
        ninegood += "* * * * * job " + std::to_string(i) + "\n";
    // Comment and empty lines count towards the line number in a message. Blanks before the
    // command are skipped, but those inside and after it belong to it. A line holding nothing but
    // blanks is an entry with a missing first field, not an empty line.
    const ReadCase cases[] = {
        {"entries in file order", "1 2 3 4 5 first\n# comment\n\n*/5 * * * * second\n", 0, {"first", "second"}, ""},
        {"no final newline", "* * * * * last", 0, {"last"}, ""},
        {"command keeps inner and trailing blanks", "* * * * * \t a  b\t \n", 0, {"a  b\t "}, ""},
        {"command keeps every character", "* * * * * date +%s > /tmp/x # not a comment\n", 0,
         {"date +%s > /tmp/x # not a comment"}, ""},
        {"separators before the first field", " \t* * * * * x\n", 0, {"x"}, ""},
        {"comment only in the first column", "# fine\n  # not\n", -1, {}, "error: failed to parse `min' field on line 2\n"},
        {"blanks alone are not empty", "\n   \n", -1, {}, "error: failed to parse `min' field on line 2\n"},
        {"missing command", "* * * * *\n", -1, {}, "error: missing `cmd' field on line 1\n"},
        {"missing command after blanks", "\n* * * * * \t \n", -1, {}, "error: missing `cmd' field on line 2\n"},
        {"missing day of week", "* * * *\n", -1, {}, "error: failed to parse `wday' field on line 1\n"},
        {"bad hour", "0 24 * * * x\n", -1, {}, "error: failed to parse `hour' field on line 1\n"},
        {"bad month name", "0 0 1 jan * x\n", -1, {}, "error: failed to parse `mon' field on line 1\n"},
        {"bad day of month", "0 0 0 * * x\n", -1, {}, "error: failed to parse `mday' field on line 1\n"},
        {"an error after nine good lines empties the table", ninegood + "60 * * * * x\n", -1, {},
         "error: failed to parse `min' field on line 10\n"},
        {"only the first error", "x * * * * a\ny * * * * b\n", -1, {}, "error: failed to parse `min' field on line 1\n"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = load(c.text);
        EXPECT_EQ(loaded.result, c.result);
        EXPECT_EQ(loaded.commands, c.commands);
        EXPECT_EQ(loaded.errors, c.errors);
    }
}

TEST(Crontab, RefusedFiles)
{
    Loaded loaded = load("* * * * * x\n", 0666);
    EXPECT_EQ(loaded.result, -1);
    EXPECT_TRUE(loaded.commands.empty());
    EXPECT_NE(loaded.errors.find("writable by group or others"), std::string::npos) << loaded.errors;
    // Mode 0620 gives write permission to the group alone, which is enough to be refused.
    loaded = load("* * * * * x\n", 0620);
    EXPECT_EQ(loaded.result, -1);

    crontabpath = "/nonexistent/crontab";
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadcrontab(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error: can't open /nonexistent/crontab: No such file or directory\n");
}

// minutetocheck takes the last minute checked and the current time in seconds, and returns the
// minute to check now or -1 for none.
TEST(Crontab, MinuteToCheck)
{
    const long long start = 29000000; // an epoch minute
    // A whole multiple of 60, so base + 59 is still inside minute start and base + 60 begins the
    // next one.
    const time_t base = start * 60;
    struct MinuteCase {
        const char *name;
        long long last;
        time_t now;
        long long want;
    };
    // After a delay only the current minute is returned: base + 303 seconds is start + 5, and the
    // four minutes between are skipped. A clock set back by five minutes gives -1, so nothing runs
    // twice, but one set back by an hour is followed at once, or no job would run until the old
    // time came round again.
    const MinuteCase cases[] = {
        {"on time", start, base + 60, start + 1},
        {"a little late", start, base + 60 + 59, start + 1},
        {"late by minutes: no catching up", start, base + 5 * 60 + 3, start + 5},
        {"early, in the same minute", start, base + 59, -1},
        {"twice in one minute", start + 1, base + 60 + 30, -1},
        {"clock set back a little", start + 3, base + 60, -1},
        {"clock set back five minutes", start + 5, base, -1},
        {"clock set back an hour", start + 60, base, start},
    };
    for (const MinuteCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(minutetocheck(c.last, c.now), c.want);
    }
}

} // namespace
