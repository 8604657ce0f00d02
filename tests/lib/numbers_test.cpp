// Number, size, mode and escape parsing.
#include <cerrno>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "messages.h"
#include "numbers.h"

namespace {

// Feeds tables of strings to the parsers for numbers, offsets, modes and escapes and compares
// values and messages. strtonum and parseoffset return on bad input, so their error text, errno or
// warning is checked in place. The forms starting with need, modeparse and decodeescapes end the
// process instead, so their bad inputs run in a child through EXPECT_EXIT. Messages are matched
// with their prefix, so those tests set progname to "t" first.
struct StrtonumCase {
    const char *string;
    long long minimum, maximum;
    long long value;
    const char *error;
};

TEST(Strtonum, BoundsAndTexts)
{
    // Digits are decimal even after zeros, so "007" is 7. A blank may lead but not follow. A
    // minimum above the maximum is "invalid" even for a good number, and every failure returns 0.
    const StrtonumCase cases[] = {
        {"007", 0, INT_MAX, 7, nullptr},
        {" 7", 0, INT_MAX, 7, nullptr},
        {"+7", 0, INT_MAX, 7, nullptr},
        {"7 ", 0, INT_MAX, 0, "invalid"},
        {"", 0, INT_MAX, 0, "invalid"},
        {"5x", 0, INT_MAX, 0, "invalid"},
        {"-", 0, INT_MAX, 0, "invalid"},
        {"-1", 0, INT_MAX, 0, "too small"},
        {"2147483648", 0, INT_MAX, 0, "too large"},
        {"2147483647", 0, INT_MAX, INT_MAX, nullptr},
        {"5", 10, 1, 0, "invalid"},
        {"x", 10, 1, 0, "invalid"},
        {"-9223372036854775808", LLONG_MIN, LLONG_MAX, LLONG_MIN, nullptr},
        {"-9223372036854775809", LLONG_MIN, LLONG_MAX, 0, "too small"},
        {"9223372036854775807", LLONG_MIN, LLONG_MAX, LLONG_MAX, nullptr},
        {"9223372036854775808", LLONG_MIN, LLONG_MAX, 0, "too large"},
        {"99999999999999999999", 0, 5, 0, "too large"},
    };
    for (const StrtonumCase &c : cases) {
        // A marker that success has to replace with null, so a text pointer left untouched would
        // fail the check.
        const char *error = "unset";
        errno = 0;
        long long value = strtonum(c.string, c.minimum, c.maximum, &error);
        EXPECT_EQ(value, c.value) << c.string;
        if (c.error == nullptr) {
            EXPECT_EQ(error, nullptr) << c.string;
        } else {
            ASSERT_NE(error, nullptr) << c.string;
            EXPECT_STREQ(error, c.error) << c.string;
            // A malformed string or range sets EINVAL; a number outside the bounds sets ERANGE.
            EXPECT_EQ(errno, strcmp(c.error, "invalid") == 0 ? EINVAL : ERANGE) << c.string;
        }
    }
    // Without a pointer for the text, and errno left alone on success.
    errno = EBADF;
    EXPECT_EQ(strtonum("12", 0, 20, nullptr), 12);
    EXPECT_EQ(errno, EBADF);
}

TEST(Strtonum, ExitingForms)
{
    progname = "t";
    EXPECT_EQ(needstrtonum("42", 0, 100), 42);
    EXPECT_EXIT(needstrtonum("5x", 0, 100), testing::ExitedWithCode(1),
                "^t: strtonum 5x: invalid\n$");
    // The first argument is the exit status, where the plain form uses 1.
    EXPECT_EXIT(needstrtonumst(2, "-1", 0, 100), testing::ExitedWithCode(2),
                "^t: strtonum -1: too small\n$");
    EXPECT_EXIT(needstrtonum("101", 0, 100), testing::ExitedWithCode(1),
                "^t: strtonum 101: too large\n$");
}

TEST(Strtod, WholeStringOnly)
{
    progname = "t";
    EXPECT_DOUBLE_EQ(needstrtod("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(needstrtod(" -2e3"), -2000);
    EXPECT_EXIT(needstrtod("1.5x"), testing::ExitedWithCode(1), "^t: 1.5x: not a real number\n$");
    EXPECT_EXIT(needstrtod(""), testing::ExitedWithCode(1), "^t: : not a real number\n$");
}

// A value of -1 marks a failure, and an empty warning means that nothing may be printed.
struct OffsetCase {
    const char *string;
    int64_t value;
    const char *warning;
};

TEST(Parseoffset, SuffixesAndWarnings)
{
    progname = "t";
    // The prefix picks the base: "0x10" is 16 and "010" is 8. The suffix b multiplies by 512, k, m
    // and G by powers of 1024, and text after a known suffix is ignored, as in "10kx". 8589934592G
    // is 2^33 times 2^30, or 2^63, one more than INT64_MAX, while one unit less still fits.
    const OffsetCase cases[] = {
        {"1k", 1024, ""},
        {"1K", 1024, ""},
        {"0x10", 16, ""},
        {"010", 8, ""},
        {"3b", 1536, ""},
        {"2m", 2097152, ""},
        {"1G", 1073741824, ""},
        {"10kx", 10240, ""},
        {"0", 0, ""},
        {"-1", -1, "t: parseoffset -1: invalid value\n"},
        {"+1", -1, "t: parseoffset +1: invalid value\n"},
        {" 1", -1, "t: parseoffset  1: invalid value\n"},
        {"\t1", -1, "t: parseoffset \t1: invalid value\n"},
        {"", -1, "t: parseoffset : invalid value\n"},
        {"1x", -1, "t: parseoffset 1x: invalid suffix 'x'\n"},
        {"1xyz", -1, "t: parseoffset 1xyz: invalid suffix 'xyz'\n"},
        {"8589934592G", -1, "t: parseoffset 8589934592G: out of range\n"},
        {"8589934591G", INT64_C(8589934591) * 1073741824, ""},
        {"9223372036854775807", INT64_MAX, ""},
        {"9223372036854775808", -1, "t: parseoffset 9223372036854775808: invalid value\n"},
        {"9007199254740992K", -1, "t: parseoffset 9007199254740992K: out of range\n"},
    };
    for (const OffsetCase &c : cases) {
        // Captured anew for each case, so that every warning is compared alone.
        testing::internal::CaptureStderr();
        int64_t value = parseoffset(c.string);
        std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(value, c.value) << c.string;
        EXPECT_EQ(warning, c.warning) << c.string;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(parseoffset(nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid value"), std::string::npos);
}

struct ModeCase {
    const char *expression;
    mode_t mode;
    mode_t result;
};

TEST(Modeparse, SymbolicAndOctal)
{
    const mode_t dir = S_IFDIR;
    // X adds execute only for a directory or where an execute bit is already set. Steps apply from
    // left to right: "u+x-r" takes 0644 to 0744 and then 0344. Copying with "g=u" carries the
    // set-ID bit along, so 04700 becomes 06770. The directory type influences X but is not part of
    // the result.
    const ModeCase cases[] = {
        {"u+x", 0644, 0744},
        {"go-r", 0644, 0600},
        {"a=r", 0644, 0444},
        {"=rw", 0644, 0644},
        {"=rwx", 0600, 0755},
        {"g=u", 0644, 0664},
        {"o=g", 0640, 0644},
        {"u=o", 0607, 0707},
        {"u+s", 0644, 04644},
        {"g+s", 0644, 02644},
        {"o+t", 0644, 0644},
        {"+t", 0644, 01644},
        {"a+X", 0644, 0644},
        {"a+X", 0744, 0755},
        {"a+X", dir | 0644, 0755},
        {"755", 0644, 0755},
        {"0", 0644, 0},
        {"7777", 0, 07777},
        {"u+x,g+w", 0644, 0764},
        {"u+x-r", 0644, 0344},
        {"u=rwx,go=", 0644, 0700},
        {"u+x,", 0644, 0744},
        {"u", 0644, 0644},
        {"ug+w,o-r", 0444, 0660},
        {"u-s", 04755, 0755},
        {"g=u", 04700, 06770},
        {"=", 0777, 0},
        {"-w", 0666, 0466},
        {"a-x", dir | 0777, 0666},
    };
    // The 022 is a mask that counts only when no class is named: "=rwx" gives 0777 without 022,
    // which is 0755, and "-w" on 0666 clears just 0200. Octal modes ignore it, as "7777" shows.
    for (const ModeCase &c : cases)
        EXPECT_EQ(modeparse(c.expression, c.mode, 022), c.result)
            << c.expression << " on " << std::oct << c.mode;
}

// A death-test pattern that matches the text exactly.
std::string literal(const char *text)
{
    // Puts a backslash before each character that is special in a pattern, so "u+q" becomes "u\+q"
    // and the plus no longer means repetition.
    std::string out;
    for (const char *p = text; *p != '\0'; p++) {
        if (strchr("\\^$.|?*+()[]{}", *p) != nullptr)
            out += '\\';
        out += *p;
    }
    return out;
}

TEST(Modeparse, InvalidModes)
{
    progname = "t";
    // "10000" exceeds 07777 and "8" is no octal digit. A class without an operator is refused
    // before a comma, as in "u,g+w", although "u" alone is accepted and changes nothing.
    for (const char *bad : {"10000", "u+q", "u,g+w", "", "-1", "8", "u+x,,g+w", "u+rz", "ux"})
        EXPECT_EXIT(modeparse(bad, 0644, 022), testing::ExitedWithCode(1),
                    "^t: " + literal(bad) + ": invalid mode\n$")
            << bad;
}

TEST(Umask, ReadWithoutChange)
{
    // umask returns the old mask, which is put back at the end because it holds for the whole
    // process. The second reading shows that the first left 027 in place.
    mode_t old = umask(027);
    EXPECT_EQ(currentumask(), 027u);
    EXPECT_EQ(currentumask(), 027u);
    umask(old);
}

std::string decoded(const char *text)
{
    // Decoding happens inside the string's own buffer, so a writable copy is needed. The string
    // object keeps its old size, and the returned length, which counts decoded NUL bytes, tells
    // where to cut it.
    std::string s = text;
    size_t length = decodeescapes(s.data());
    EXPECT_EQ(s.data()[length], '\0');
    return s.substr(0, length);
}

TEST(Decodeescapes, EveryEscape)
{
    EXPECT_EQ(decoded("\\\"\\'\\\\\\a\\b\\e\\E\\f\\n\\r\\t\\v"),
              std::string("\"'\\\a\b\033\033\f\n\r\t\v"));
    EXPECT_EQ(decoded("a\\tb"), "a\tb");
    EXPECT_EQ(decoded("\\0"), std::string(1, '\0'));
    EXPECT_EQ(decoded("x\\0y"), std::string("x\0y", 3));
    EXPECT_EQ(decoded("\\0101\\101"), "AA");
    // Up to four octal digits are taken and the value is capped at 255: 1234 is 668, so one 0xff
    // byte results. In the next case the leading 0 uses up one of the four, leaving 0123, which is
    // 'S', and a plain 4.
    EXPECT_EQ(decoded("\\1234"), std::string(1, '\xff'));
    EXPECT_EQ(decoded("\\01234"), std::string("S4"));
    EXPECT_EQ(decoded("\\777"), std::string(1, '\xff'));
    // 8 is not an octal digit, so the escape ends after the 1.
    EXPECT_EQ(decoded("\\18"), std::string("\0018"));
    EXPECT_EQ(decoded("\\x41\\x4a"), "AJ");
    EXPECT_EQ(decoded("\\x4A\\xfF\\x7"), std::string("J\xff\x07"));
    // A hex escape takes at most two digits, so the last 4 stays as text.
    EXPECT_EQ(decoded("\\x414"), "A4");
    EXPECT_EQ(decoded("plain"), "plain");
    EXPECT_EQ(decoded(""), "");
}

TEST(Decodeescapes, Errors)
{
    progname = "t";
    std::string bad = "\\xg";
    // The four backslashes in the source are two in the pattern, which match the single one in the
    // message.
    EXPECT_EXIT(decodeescapes(bad.data()), testing::ExitedWithCode(1),
                "^t: invalid escape sequence '\\\\x'\n$");
    std::string q = "a\\q";
    EXPECT_EXIT(decodeescapes(q.data()), testing::ExitedWithCode(1),
                "^t: invalid escape sequence '\\\\q'\n$");
    std::string trailing = "ab\\";
    EXPECT_EXIT(decodeescapes(trailing.data()), testing::ExitedWithCode(1),
                "^t: null escape sequence\n$");
}

TEST(Regcomp, CompilesOrExits)
{
    progname = "t";
    regex_t re;
    EXPECT_EQ(needregcomp(&re, "a[bc]+", REG_EXTENDED), 0);
    EXPECT_EQ(regexec(&re, "xabcb", 0, nullptr, 0), 0);
    // Releases the compiled pattern; the failing calls below run in a child and leave re alone
    // here.
    regfree(&re);
    // The reason comes from the regex library, so the pattern only asks that there is some text.
    EXPECT_EXIT(needregcomp(&re, "a[", 0), testing::ExitedWithCode(1), "^t: invalid regex: .+\n$");
    EXPECT_EXIT(needregcompst(2, &re, "(", REG_EXTENDED), testing::ExitedWithCode(2),
                "^t: invalid regex: .+\n$");
}

} // namespace
