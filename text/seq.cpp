// seq: write an arithmetic sequence of numbers.
//   usage: seq [-f fmt] [-s sep] [-w] [startnum [step]] endnum
//   -f fmt  the printf format of each number (one floating conversion)
//   -s sep  written between the numbers instead of a newline
//   -w      equal width: the derived format pads with zeros
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "outbuf.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-f fmt] [-s sep] [-w] [startnum [step]] endnum\n", progname);
}

bool isdigitchar(char c)
{
    return c >= '0' && c <= '9';
}

// Exactly one floating conversion (with an optional L) and otherwise only "%%".
bool validformat(const char *format, bool *islong)
{
    int conversions = 0;
    for (const char *p = format; *p != '\0'; p++) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            p++;
            continue;
        }
        p++;
        while (*p != '\0' && strchr("-+#0 '", *p) != nullptr)
            p++;
        while (isdigitchar(*p))
            p++;
        if (*p == '.') {
            p++;
            while (isdigitchar(*p))
                p++;
        }
        *islong = *p == 'L';
        if (*islong)
            p++;
        if (*p == '\0' || strchr("AEFGaefg", *p) == nullptr)
            return false;
        conversions++;
    }
    return conversions == 1;
}

// The exponent after "e" or "E", 0 without one.
int64_t exponent(const char *text)
{
    const char *e = strpbrk(text, "eE");
    return e == nullptr ? 0 : needstrtonum(e + 1, INT32_MIN, INT32_MAX);
}

// Decimals the operand's text asks for; 64 bits, so that no exponent overflows it.
int64_t fracdigits(const char *text)
{
    int64_t digits = 0;
    const char *dot = strchr(text, '.');
    if (dot != nullptr)
        for (const char *p = dot + 1; isdigitchar(*p); p++)
            digits++;
    digits -= exponent(text);
    return digits < 0 ? 0 : digits;
}

int64_t intwidth(const char *text)
{
    if (*text == '+')
        text++;
    return static_cast<int64_t>(strspn(text, "-0123456789")) + exponent(text);
}

// For values in [0, 2^53]: no fraction.
bool integral(long double x)
{
    return static_cast<long double>(static_cast<uint64_t>(x)) == x;
}

bool negativezero(long double x)
{
    return x == 0 && __builtin_signbit(x);
}

long double operand(const char *text)
{
    needstrtod(text);
    return strtold(text, nullptr);
}

std::string formatted(const char *format, bool islong, long double x)
{
    int n = islong ? snprintf(nullptr, 0, format, x) : snprintf(nullptr, 0, format, static_cast<double>(x));
    if (n < 0)
        return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    if (islong)
        snprintf(text.data(), text.size(), format, x);
    else
        snprintf(text.data(), text.size(), format, static_cast<double>(x));
    text.resize(static_cast<size_t>(n));
    return text;
}

// The derived formats' "%.Nf", or "%0W.Nf" with -w, of a double, written by hand:
// the value is scaled exactly in 128 bits and rounded to nearest, ties to even,
// as printf rounds the exact binary value. Returns the length, or 0 where the
// value or the decimals are beyond what this covers (printf takes those).
size_t fixedpoint(char *out, double d, int decimals, int width)
{
    static const uint64_t powers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                        1000000000};
    if (decimals > 9 || width > 40)
        return 0;
    // The double's own fields, read without the maths library: d = m / 2^shift.
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    bool negative = bits >> 63 != 0;
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    if (biased != 0)
        m |= uint64_t{1} << 52;
    int shift = 1075 - (biased == 0 ? 1 : biased);
    if (shift < 0 || (shift == 0 && m >= (uint64_t{1} << 53)))
        return 0; // 2^53 and above
    unsigned __int128 scaled = static_cast<unsigned __int128>(m) * powers[decimals];
    unsigned __int128 q = 0;
    if (shift == 0) {
        q = scaled;
    } else if (shift < 120) {
        unsigned __int128 one = 1;
        unsigned __int128 rest = scaled & ((one << shift) - 1), half = one << (shift - 1);
        q = scaled >> shift;
        if (rest > half || (rest == half && (q & 1) != 0))
            q++;
    }
    char digits[48];
    size_t n = 0;
    int count = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(q % 10));
        q /= 10;
        if (++count == decimals)
            digits[n++] = '.';
    } while (q != 0 || count <= decimals);
    size_t length = n + negative;
    size_t zeros = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
    char *p = out;
    if (negative)
        *p++ = '-';
    for (size_t i = 0; i < zeros; i++)
        *p++ = '0';
    while (n > 0)
        *p++ = digits[--n];
    return static_cast<size_t>(p - out);
}

// How the derived format looks, for the hand-written path; decimals -1 for a -f format.
struct Fixed {
    int decimals = -1;
    int width = 0;
};

// One number straight into the output buffer.
void put(OutputBuffer &out, const char *format, bool islong, const Fixed &fixed, long double x)
{
    if (fixed.decimals >= 0) {
        if (out.length + OutputBuffer::slack > OutputBuffer::size)
            out.flush();
        size_t n = fixedpoint(out.buffer + out.length, static_cast<double>(x), fixed.decimals, fixed.width);
        if (n > 0) {
            out.length += n;
            return;
        }
    }
    for (int attempt = 0; attempt < 2; attempt++) {
        size_t room = OutputBuffer::size - out.length;
        int n = islong ? snprintf(out.buffer + out.length, room, format, x)
                       : snprintf(out.buffer + out.length, room, format, static_cast<double>(x));
        if (n < 0)
            return;
        if (static_cast<size_t>(n) < room) {
            out.length += static_cast<size_t>(n);
            return;
        }
        out.flush();
    }
    std::string text = formatted(format, islong, x);
    out.append(text.data(), text.size());
}

// The i-th number is start + i * step. A number just past the end that looks like
// the end (and unlike the one before it) is still written, so rounding in the
// step cannot lose the last value; a step too small to move the value ends it.
void generate(OutputBuffer &out, const char *format, bool islong, const Fixed &fixed, const std::string &separator,
              long double start, long double step, long double end)
{
    int direction = step > 0 ? 1 : -1;
    long double x = start, previous = start;
    for (uint64_t i = 0; !out.failed; i++) {
        if (!(x * direction <= end * direction)) {
            std::string text = formatted(format, islong, x);
            if (i > 0 && text == formatted(format, islong, end) && text != formatted(format, islong, previous)) {
                out.append(separator.data(), separator.size());
                out.append(text.data(), text.size());
            }
            break;
        }
        if (i > 0)
            out.append(separator.data(), separator.size());
        put(out, format, islong, fixed, x);
        previous = x;
        long double next = start + static_cast<long double>(i + 1) * step;
        if (next == x)
            break;
        x = next;
    }
}

// Integers counted up as decimal text, for the derived formats without decimals;
// the text is the same as the formatted path writes.
void countup(OutputBuffer &out, const std::string &separator, uint64_t start, uint64_t step, uint64_t count,
             size_t width)
{
    // The number sits right-aligned at `last` with zeros in front of it, and 32
    // more bytes after, so that every copy can be a fixed 32 bytes.
    char digits[96];
    memset(digits, '0', sizeof digits);
    constexpr size_t last = 64;
    size_t length = 0;
    for (uint64_t v = start; length == 0 || v != 0; v /= 10)
        digits[last - ++length] = static_cast<char>('0' + v % 10);
    char stepdigits[24];
    size_t steplength = static_cast<size_t>(snprintf(stepdigits, sizeof stepdigits, "%llu",
                                                     static_cast<unsigned long long>(step)));
    bool single = separator.size() == 1;
    char sep = separator.empty() ? '\0' : separator[0];
    for (uint64_t n = 0; n < count; n++) {
        if (n > 0) {
            if (single) {
                out.buffer[out.length++] = sep;
            } else {
                out.append(separator.data(), separator.size());
            }
        }
        size_t shown = length > width ? length : width;
        memcpy(out.buffer + out.length, digits + last - shown, 32);
        out.length += shown;
        if (out.length + 64 > OutputBuffer::size) {
            out.flush();
            if (out.failed)
                return;
        }
        // Add the step, digit by digit from the right.
        size_t at = last, k = steplength;
        int carry = 0;
        while (k > 0 || carry != 0) {
            int d = digits[--at] - '0' + carry + (k > 0 ? stepdigits[--k] - '0' : 0);
            carry = d >= 10;
            digits[at] = static_cast<char>('0' + (carry ? d - 10 : d));
        }
        if (last - at > length)
            length = last - at;
    }
}

} // namespace

int seqmain(int argc, char **argv)
{
    progname = argv[0];
    const char *format = nullptr;
    std::string separator = "\n";
    bool equalwidth = false;
    OptionScan scan{argc, argv};
    for (;;) {
        // A negative number ends the options: it is the first operand.
        if ((scan.cluster == nullptr || *scan.cluster == '\0') && scan.index < argc &&
            argv[scan.index][0] == '-' && isrealnumber(argv[scan.index]))
            break;
        int letter = nextoption(scan, "f:s:w");
        if (letter == -1)
            break;
        if (letter == 'f')
            format = scan.value;
        else if (letter == 's')
            separator = scan.value;
        else if (letter == 'w')
            equalwidth = true;
        else
            usage();
    }
    int count = argc - scan.index;
    if (count < 1 || count > 3)
        usage();
    char one[] = "1";
    const char *texts[3] = {one, one, argv[argc - 1]};
    if (count >= 2)
        texts[0] = argv[scan.index];
    if (count == 3)
        texts[1] = argv[scan.index + 1];
    long double start = operand(texts[0]), step = operand(texts[1]), end = operand(texts[2]);

    bool islong = false;
    std::string derived;
    int64_t decimals = 0, width = 0;
    if (format != nullptr) {
        if (!validformat(format, &islong))
            fatalmsg("%s: invalid format\n", format);
    } else {
        for (const char *t : texts)
            decimals = std::max(decimals, fracdigits(t));
        char text[64];
        if (equalwidth) {
            width = std::max(intwidth(texts[0]), intwidth(texts[2])) + decimals + (decimals != 0);
            snprintf(text, sizeof text, "%%0%lld.%lldf", static_cast<long long>(width),
                     static_cast<long long>(decimals));
        } else {
            snprintf(text, sizeof text, "%%.%lldf", static_cast<long long>(decimals));
        }
        derived = text;
        if (decimals > 2147483647 || width > 2147483647)
            fatalmsg("%s: invalid format\n", derived.c_str());
        format = derived.c_str();
    }

    if (step == 0)
        return 1;
    int direction = step > 0 ? 1 : -1;
    if (start * direction > end * direction)
        return 1;

    OutputBuffer out(stdout);
    // Integers that a double holds exactly print the same by counting as by formatting.
    constexpr long double exact = 9007199254740992.0L;
    if (derived.size() > 0 && decimals == 0 && width <= 32 && step >= 1 && start >= 0 && !negativezero(start) &&
        end <= exact && step <= exact && integral(start) && integral(step)) {
        uint64_t first = static_cast<uint64_t>(start), by = static_cast<uint64_t>(step);
        uint64_t n = (static_cast<uint64_t>(end) - first) / by + 1;
        countup(out, separator, first, by, n, static_cast<size_t>(width));
    } else {
        Fixed fixed;
        if (!derived.empty()) {
            fixed.decimals = static_cast<int>(decimals);
            fixed.width = static_cast<int>(width);
        }
        generate(out, format, islong, fixed, separator, start, step, end);
    }
    if (!out.failed)
        out.append("\n", 1);
    out.flush();
    return closecheck(stdout, "<stdout>");
}
