// cal: print months as calendars side by side, Julian up to September 1752
// and Gregorian after it.
//   usage: cal [-1 | -3 | -y | -n num] [-s | -m | -f num] [-c num] [[month] year]
//   -1, -3, -y, -n num  one, three (from last month), twelve (from January), num months
//   -s, -m, -f num      weeks start on Sunday, Monday, day num (0 Sunday)
//   -c num              months per row
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

// Indexed by month minus one, as is monthlengths, since months are counted from 1 everywhere else.
constexpr const char *monthnames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
// Index 0 is Sunday, the same numbering that calweekday returns and that -f takes, so the three
// must change together.
constexpr const char *daynames[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
constexpr int monthlengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct Today {
    bool shown = false;
    int64_t year = 0;
    int month = 0, day = 0;
};

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-1 | -3 | -y | -n num] [-s | -m | -f num] [-c num] [[month] year]\n", progname);
}

// Months are 1 to 12 throughout.
bool isgregorian(int64_t year, int month)
{
    // September 1752 still counts as Julian although its later days are Gregorian: calweekday is
    // only asked about the 1st, and calweek skips the missing dates itself.
    return year > 1752 || (year == 1752 && month >= 10);
}

bool calisleap(int64_t year, bool gregorian)
{
    if (!gregorian)
        return year % 4 == 0;
    // 1900 is no leap year here but 2000 is; under the Julian rule above, 1700 is one too.
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int calmonthdays(int64_t year, int month)
{
    if (month == 2 && calisleap(year, isgregorian(year, month)))
        return 29;
    return monthlengths[month - 1];
}

// Floor division, so that the year before year 0 counts like any other.
int64_t floordiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Returns 0 for Sunday to 6 for Saturday. January and February count as months 11 and 12 of the
// year before, which puts the leap day at the end of the counted year. For 1 January 2024, m is 11
// and y is 2023: 1 + 2023 + 505 - 20 + 5 + 28 = 2542, which leaves 1, a Monday.
int calweekday(int64_t year, int month, int day)
{
    int m = month >= 3 ? month - 2 : month + 10;
    int64_t y = month >= 3 ? year : year - 1;
    int64_t sum = isgregorian(year, month)
                      ? day + y + floordiv(y, 4) - floordiv(y, 100) + floordiv(y, 400) + (31 * m) / 12
                      : day + 5 + y + floordiv(y, 4) + (31 * m) / 12;
    int64_t r = sum % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

// Prints one week of one month without a newline, so that calmonths can put the same week of
// several months on one line. A week past the month's end comes out blank, which keeps the months
// beside it aligned.
void calweek(int64_t year, int month, int first, int week, const Today &today)
{
    int offset = calweekday(year, month, 1) - first;
    if (offset < 0)
        offset += 7;
    bool gap = year == 1752 && month == 9;
    int last = calmonthdays(year, month);
    int column = 0, day;
    if (week == 1) {
        for (; column < offset; column++)
            fputs("   ", stdout);
        day = 1;
    } else {
        // The date in the first column, found without printing the earlier weeks: with offset 2,
        // week 2 starts on 14 - 2 - 6 = 6.
        day = 7 * week - offset - 6;
        // Past the gap, dates run 11 ahead: in September 1752 with Sunday first, that 6 becomes
        // 17. With weeks starting on Wednesday, the 1st stands alone in week 1 and week 2 starts
        // on the 2nd, still before the gap.
        if (gap && !(week == 2 && first == 3))
            day += 11;
    }
    for (; column < 7 && day <= last; column++) {
        if (today.shown && today.year == year && today.month == month && today.day == day)
            printf("\33[7m%2d\33[0m ", day);
        else
            printf("%2d ", day);
        // 2 September 1752 was followed by the 14th.
        day = gap && day == 2 ? 14 : day + 1;
    }
    for (; column < 7; column++)
        fputs("   ", stdout);
}

struct Month {
    int64_t year;
    int month;
};

// The i-th month from the start, without forming start + i.
Month nthmonth(int64_t startyear, int startmonth, int64_t i)
{
    // Reducing i first keeps the sum small even for a huge i. From November, i = 14 gives 10 + 2 =
    // 12, so one year from i / 12, one more from the carry, and January.
    int64_t within = (startmonth - 1) + i % 12;
    return {startyear + i / 12 + within / 12, static_cast<int>(within % 12) + 1};
}

// Rows go out as they are made, so an endless count streams.
void calmonths(int64_t startyear, int startmonth, int64_t perrow, int64_t count, int first, const Today &today)
{
    for (int64_t row = 0; row < count; row += perrow) {
        // Compared by subtraction because row + perrow could overflow.
        int64_t inrow = count - row < perrow ? count - row : perrow;
        for (int64_t i = 0; i < inrow; i++) {
            Month m = nthmonth(startyear, startmonth, row + i);
            char title[64];
            int length = snprintf(title, sizeof title, "%s %lld", monthnames[m.month - 1],
                                  static_cast<long long>(m.year));
            // snprintf returns the full length, so a title with a very long year is cut to the 20
            // columns of the dates.
            if (length > 20)
                length = 20;
            int pad = 20 - length;
            // An odd blank goes to the left: "June 2024" gets 6 before and 5 after. With three
            // more, a month is 23 columns wide, the same as seven cells of three and the two
            // blanks after them.
            printf("%*s%.*s%*s   ", (pad + 1) / 2, "", length, title, pad / 2, "");
        }
        putchar('\n');
        for (int64_t i = 0; i < inrow; i++) {
            for (int d = 0; d < 7; d++)
                printf("%s ", daynames[(first + d) % 7]);
            fputs("  ", stdout);
        }
        putchar('\n');
        // Six weeks hold the worst case, 6 leading blanks and 31 days, and a fixed number keeps
        // the rows of months equally high.
        for (int week = 1; week <= 6; week++) {
            for (int64_t i = 0; i < inrow; i++) {
                Month m = nthmonth(startyear, startmonth, row + i);
                calweek(m.year, m.month, first, week, today);
                fputs("  ", stdout);
            }
            putchar('\n');
        }
        // Stops before the loop's own addition would overflow.
        if (row > INT64_MAX - perrow)
            break;
    }
}

} // namespace

int calmain(int argc, char **argv)
{
    progname = argv[0];
    time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1))
        fatalmsg("time:");
    struct tm *local = localtime(&now);
    if (local == nullptr)
        fatalmsg("localtime:");
    const int64_t thisyear = local->tm_year + 1900LL;
    const int thismonth = local->tm_mon + 1;
    Today today;
    // Today is highlighted with terminal escapes, so it stays unmarked when output goes to a file
    // or pipe.
    if (isatty(1))
        today = {true, thisyear, thismonth, local->tm_mday};

    // A count of 0 means that no option chose one; the operands decide the default below.
    int64_t year = thisyear, count = 0, perrow = 3;
    int month = thismonth, first = 0;
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "13yn:smf:c:")) != -1;) {
        switch (c) {
        case '1':
            count = 1;
            break;
        case '3':
            count = 3;
            // Last month, which in January is December of the previous year.
            year = thismonth == 1 ? thisyear - 1 : thisyear;
            month = thismonth == 1 ? 12 : thismonth - 1;
            break;
        case 'y':
            count = 12;
            month = 1;
            break;
        case 'n':
            count = needstrtonum(scan.value, 1, LLONG_MAX);
            break;
        case 's':
            first = 0;
            break;
        case 'm':
            first = 1;
            break;
        case 'f':
            first = static_cast<int>(needstrtonum(scan.value, 0, 6));
            break;
        case 'c':
            perrow = needstrtonum(scan.value, 0, LLONG_MAX);
            break;
        default:
            usage();
        }
    }
    int operands = argc - scan.index;
    if (operands == 1) {
        year = needstrtonum(argv[scan.index], 0, 2147483647);
        // A year alone shows all of it, but an explicit count wins: -1 with a year shows the
        // current month of that year.
        if (count == 0) {
            count = 12;
            month = 1;
        }
    } else if (operands == 2) {
        month = static_cast<int>(needstrtonum(argv[scan.index], 1, 12));
        year = needstrtonum(argv[scan.index + 1], 0, 2147483647);
    } else if (operands > 2) {
        usage();
    }
    if (count == 0)
        count = 1;
    // No room for a month in a row of none: one per row.
    if (perrow == 0)
        perrow = 1;
    calmonths(year, month, perrow, count, first, today);
    return closecheck(stdout, "<stdout>");
}
