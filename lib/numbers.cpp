// Number, size, mode, escape and regular-expression parsing.
#include "numbers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "messages.h"
#include "options.h"

// Turns text into checked numbers, byte offsets, file modes, raw bytes and compiled regular
// expressions. The numeric parsers let the C library convert and then look at where it stopped.
// Bad input is either returned as an error value, as by strtonum and parseoffset, or ends the run
// with a message, as in the need functions, modeparse and decodeescapes. For modes, modeoption
// calls exactmode, which calls modeparse with the process's file mode mask. exactmode also sets
// that mask to 0 on its first call, so a later currentumask no longer sees the original.
extern "C" long long strtonum(const char *string, long long minimum, long long maximum,
                              const char **errortext)
{
    int saved = errno;
    // strtoll tells a clamped value from a real limit only through errno, so it has to start at 0.
    // Success puts the caller's value back.
    errno = 0;
    const char *error = nullptr;
    long long value = 0;
    if (minimum > maximum) {
        error = "invalid";
    } else {
        char *end = nullptr;
        value = strtoll(string, &end, 10);
        // The first test catches text without digits, the second anything left over, as in "12x".
        if (end == string || *end != '\0')
            error = "invalid";
        else if ((value == LLONG_MIN && errno == ERANGE) || value < minimum)
            error = "too small";
        else if ((value == LLONG_MAX && errno == ERANGE) || value > maximum)
            error = "too large";
    }
    if (errortext != nullptr)
        *errortext = error;
    if (error == nullptr) {
        errno = saved;
        return value;
    }
    // The first letter tells the kinds apart: "invalid" gives EINVAL and both "too" texts ERANGE,
    // so a new text must fit this scheme.
    errno = error[0] == 'i' ? EINVAL : ERANGE;
    return 0;
}

long long needstrtonumst(int status, const char *string, long long minimum, long long maximum)
{
    const char *error;
    long long value = strtonum(string, minimum, maximum, &error);
    if (error != nullptr)
        fatalmsgst(status, "strtonum %s: %s\n", string, error);
    return value;
}

long long needstrtonum(const char *string, long long minimum, long long maximum)
{
    return needstrtonumst(1, string, minimum, maximum);
}

// Accepts whatever strtod reads to the end, so "1e3", "inf" and "nan" count too. The caller's
// errno is kept.
bool isrealnumber(const char *string)
{
    char *end = nullptr;
    int saved = errno;
    strtod(string, &end);
    errno = saved;
    return end != string && *end == '\0';
}

double needstrtod(const char *string)
{
    char *end = nullptr;
    double value = strtod(string, &end);
    if (end == string || *end != '\0')
        fatalmsg("%s: not a real number\n", string);
    return value;
}

int64_t parseoffset(const char *string)
{
    // strtol would skip leading blanks and take a sign. Refusing them keeps a valid result from
    // being negative, so -1 can only mean failure.
    if (string == nullptr || *string == '\0' || strchr(" \t\n\v\f\r+-", *string) != nullptr) {
        warnmsg("parseoffset %s: invalid value\n", string == nullptr ? "(null)" : string);
        return -1;
    }
    errno = 0;
    char *end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10.
    long value = strtol(string, &end, 0);
    if (errno != 0) {
        warnmsg("parseoffset %s: invalid value\n", string);
        return -1;
    }
    // As value is not negative, one upper bound is enough; with 'g' the largest value accepted is
    // 8589934591.
    int64_t multiplier = 1;
    if (*end != '\0') {
        switch (*end) {
        case 'b': case 'B': multiplier = 512; break;
        case 'k': case 'K': multiplier = 1024; break;
        case 'm': case 'M': multiplier = 1048576; break;
        case 'g': case 'G': multiplier = 1073741824; break;
        default:
            warnmsg("parseoffset %s: invalid suffix '%s'\n", string, end);
            return -1;
        }
    }
    // Checked before multiplying: the product itself must never overflow.
    if (value > INT64_MAX / multiplier) {
        warnmsg("parseoffset %s: out of range\n", string);
        return -1;
    }
    return static_cast<int64_t>(value) * multiplier;
}

namespace {

[[noreturn]] void invalidmode(const char *expression)
{
    fatalmsg("%s: invalid mode\n", expression);
}

// The bits a copy letter takes from the current mode, spread over every class.
mode_t copiedbits(char letter, mode_t mode)
{
    mode_t bits = 0;
    switch (letter) {
    case 'u':
        if (mode & S_IRUSR) bits |= 0444;
        if (mode & S_IWUSR) bits |= 0222;
        if (mode & S_IXUSR) bits |= 0111;
        if (mode & S_ISUID) bits |= 06000;
        break;
    case 'g':
        if (mode & S_IRGRP) bits |= 0444;
        if (mode & S_IWGRP) bits |= 0222;
        if (mode & S_IXGRP) bits |= 0111;
        if (mode & S_ISGID) bits |= 06000;
        break;
    default:
        if (mode & S_IROTH) bits |= 0444;
        if (mode & S_IWOTH) bits |= 0222;
        if (mode & S_IXOTH) bits |= 0111;
        break;
    }
    return bits;
}

} // namespace

// For a symbolic expression, mode supplies the bits to change and the file type that X looks at.
// The result holds only the 07777 bits.
mode_t modeparse(const char *expression, mode_t mode, mode_t umask)
{
    // An empty expression is not a mode: read as 0 it would clear every bit.
    if (*expression == '\0')
        invalidmode(expression);

    // Octal digits up to the end settle the result without mode or umask: "755" gives 0755. Other
    // text, even "8", goes on to the symbolic parser, which refuses "8" as an operator.
    char *end = nullptr;
    long octal = strtol(expression, &end, 8);
    if (*end == '\0') {
        if (octal < 0 || octal > 07777)
            invalidmode(expression);
        return static_cast<mode_t>(octal);
    }

    mode_t current = mode;
    const char *p = expression;
    for (;;) {
        // Each class mask holds its permission bits, and u and g also their set-ID bit. A later
        // mask keeps only these from the bits of a permission letter, which span all classes.
        mode_t who = 0;
        for (;; p++) {
            if (*p == 'u') who |= 04700;
            else if (*p == 'g') who |= 02070;
            else if (*p == 'o') who |= 00007;
            else if (*p == 'a') who |= 06777;
            else break;
        }
        mode_t clearmask = who;
        // Without class letters the umask limits what is set, but "=" still clears everything:
        // "=rw" with umask 022 gives 0666 & 07755, which is 0644.
        if (who == 0) {
            who = ~umask & 07777;
            clearmask = 07777;
        }
        if (*p == '\0')
            break;
        bool next = false;
        // Operators that follow each other without a comma share the same classes: "u+r-w" adds
        // 0400 and removes 0200. A comma leaves this loop to read new classes.
        while (!next) {
            char op = *p++;
            if (op != '+' && op != '-' && op != '=')
                invalidmode(expression);
            mode_t bits = 0;
            if (*p == 'u' || *p == 'g' || *p == 'o') {
                // Copies from the mode as changed so far, so "u=rw,g=u" gives the group the new
                // bits. With 0640, "g=u" spreads rw to 0666, keeps 0060 of it and ends at 0660.
                bits = copiedbits(*p, current);
                p++;
            } else {
                for (;; p++) {
                    if (*p == 'r') bits |= 0444;
                    else if (*p == 'w') bits |= 0222;
                    else if (*p == 'x') bits |= 0111;
                    else if (*p == 'X') {
                        // The file type bits stay in current until the return, so a directory is
                        // still recognized here. Execute bits added by an earlier clause count as
                        // well.
                        if (S_ISDIR(current) || (current & 0111) != 0)
                            bits |= 0111;
                    } else if (*p == 's') bits |= 06000;
                    else if (*p == 't') bits |= 01000;
                    else break;
                }
            }
            if (op == '+') {
                current |= bits & who;
            } else if (op == '-') {
                current &= ~(bits & who);
            } else {
                current &= ~clearmask;
                current |= bits & who;
            }
            if (*p == ',') {
                p++;
                next = true;
            } else if (*p == '\0') {
                return current & 07777;
            }
        }
        if (*p == '\0')
            break;
    }
    return current & 07777;
}

mode_t currentumask()
{
    // umask can be read only by setting it, so the second call puts the old mask back.
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

mode_t exactmode(const char *expression, mode_t base)
{
    // Runs once and leaves the process mask at 0, so that files created later get exactly the mode
    // asked for. The original mask is kept here for expressions without class letters.
    static const mode_t mask = umask(0);
    return modeparse(expression, base, mask);
}

int modeoption(int argc, char **argv, mode_t &mode)
{
    // Each -m starts from the mode passed in, so the last one wins instead of adding to those
    // before it.
    const mode_t base = mode;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "m:")) != -1) {
        if (letter != 'm')
            return -1;
        mode = exactmode(scan.value, base);
    }
    return scan.index;
}

int hexdigitval(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

struct EscapeRow {
    char letter;
    char byte;
};

// Holds neither digits nor 'x', so numeric escapes fall through to the code after the table
// search.
constexpr EscapeRow escaperows[] = {
    {'"', '"'},   {'\'', '\''}, {'\\', '\\'}, {'a', '\a'}, {'b', '\b'},
    {'e', '\033'}, {'E', '\033'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'},
    {'t', '\t'},  {'v', '\v'},
};

} // namespace

// Decodes in place: an escape takes at least two bytes and gives one, so out never overtakes in.
// Callers need the returned length, because "\0" puts a NUL inside the result.
size_t decodeescapes(char *string)
{
    const char *in = string;
    char *out = string;
    while (*in != '\0') {
        if (*in != '\\') {
            *out++ = *in++;
            continue;
        }
        in++;
        char c = *in;
        if (c == '\0')
            fatalmsg("null escape sequence\n");
        bool found = false;
        for (const EscapeRow &row : escaperows) {
            if (row.letter == c) {
                *out++ = row.byte;
                in++;
                found = true;
                break;
            }
        }
        if (found)
            continue;
        // Takes up to four octal digits and caps the value at one byte: "\0101" is 65, while
        // "\777" would be 511 and becomes 255.
        if (c >= '0' && c <= '7') {
            int value = 0;
            for (int digits = 0; digits < 4 && *in >= '0' && *in <= '7'; digits++)
                value = value * 8 + (*in++ - '0');
            *out++ = static_cast<char>(value > 255 ? 255 : value);
        } else if (c == 'x' && hexdigitval(in[1]) >= 0) {
            // At least one hex digit is known to follow, and at most two are taken: "\x414" gives
            // byte 0x41 and then the character '4'.
            in++;
            int value = 0;
            for (int digits = 0; digits < 2 && hexdigitval(*in) >= 0; digits++)
                value = value * 16 + hexdigitval(*in++);
            *out++ = static_cast<char>(value);
        } else {
            fatalmsg("invalid escape sequence '\\%c'\n", c);
        }
    }
    *out = '\0';
    return static_cast<size_t>(out - string);
}

// Returns only after success, so the result is 0 and the record is ready for use.
int needregcompst(int status, regex_t *record, const char *pattern, int flags)
{
    int result = regcomp(record, pattern, flags);
    if (result != 0) {
        char text[1024];
        regerror(result, record, text, sizeof text);
        fatalmsgst(status, "invalid regex: %s\n", text);
    }
    return 0;
}

int needregcomp(regex_t *record, const char *pattern, int flags)
{
    return needregcompst(1, record, pattern, flags);
}
