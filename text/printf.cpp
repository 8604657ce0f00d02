// printf: write the arguments under the control of a format, reused while arguments remain.
//   usage: printf format [arg ...]
// It scans no options: the first argument is always the format.
#include "printf.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "messages.h"
#include "numbers.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s format [arg ...]\n", progname);
}

struct Run {
    FILE *out;
    const char *const *args;
    int count;
    int next = 0;
    bool lastpass = false;
    bool stopped = false; // a "\c" in a %b argument
    int status = 0;
};

// Where an unescaped backslash is followed by c: escapes are taken in pairs, so the
// c of an escaped backslash does not count. npos when there is none.
size_t cutpoint(const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (text[i] != '\\')
            continue;
        if (i + 1 < length && text[i + 1] == 'c')
            return i;
        i++;
    }
    return std::string::npos;
}

// The next argument, or the empty string once they are used up; taking the last
// one, or finding none, makes this pass the last.
const char *nextargument(Run &r, bool *missing = nullptr)
{
    if (r.next >= r.count) {
        r.lastpass = true;
        if (missing != nullptr)
            *missing = true;
        return "";
    }
    const char *arg = r.args[r.next++];
    if (r.next == r.count)
        r.lastpass = true;
    return arg;
}

// The bytes of an argument with its escapes decoded.
std::string decoded(const char *argument, size_t length)
{
    std::string s(argument, length);
    size_t n = decodeescapes(s.data());
    s.resize(n);
    return s;
}

// A printf format for one conversion: "%*.*" with the flag, the length modifier
// and the conversion character.
std::string conversion(char flag, const char *modifier, char letter)
{
    std::string f = "%";
    if (flag != '\0')
        f += flag;
    f += "*.*";
    f += modifier;
    f += letter;
    return f;
}

// A width or precision: "*" takes an argument, else the run of sign and digit
// characters at *at. -1 when "*" found no argument.
int number(Run &r, const char *format, size_t length, size_t &at)
{
    if (at < length && format[at] == '*') {
        at++;
        bool missing = false;
        const char *arg = nextargument(r, &missing);
        if (missing)
            return -1;
        return static_cast<int>(needstrtonum(arg, 0, 2147483647));
    }
    size_t start = at;
    while (at < length && strchr("+-0123456789", format[at]) != nullptr && format[at] != '\0')
        at++;
    if (at == start)
        return 0;
    std::string run(format + start, at - start);
    return static_cast<int>(needstrtonum(run.c_str(), 0, 2147483647));
}

void integerconversion(Run &r, char flag, int width, int precision, char letter)
{
    const char *arg = nextargument(r);
    const char *p = arg;
    while (*p == ' ' || (*p >= 9 && *p <= 13))
        p++;
    long long value = 0;
    if (*p == '\'' || *p == '"') {
        std::string rest = decoded(p + 1, strlen(p + 1));
        CodePoint cp = 0;
        if (!rest.empty())
            charntorune(&cp, rest.data(), rest.size());
        value = cp;
    } else if (*arg != '\0') {
        char *end = nullptr;
        errno = 0;
        bool issigned = letter == 'd' || letter == 'i';
        value = issigned ? strtoll(arg, &end, 0) : static_cast<long long>(strtoull(arg, &end, 0));
        if (end == arg || *end != '\0') {
            warnmsg("%%%c %s: conversion error\n", letter, arg);
            r.status = 1;
        } else if (errno == ERANGE) {
            warnmsg("%%%c %s: out of range\n", letter, arg);
            r.status = 1;
        }
    }
    fprintf(r.out, conversion(flag, "ll", letter).c_str(), width, precision, value);
}

// Writes a %b argument; false when it held "\c", which ends printf.
bool escapedargument(Run &r)
{
    const char *arg = nextargument(r);
    size_t length = strlen(arg);
    size_t cut = cutpoint(arg, length);
    std::string bytes = decoded(arg, cut == std::string::npos ? length : cut);
    fwrite(bytes.data(), 1, bytes.size(), r.out);
    return cut == std::string::npos;
}

// One pass over the format.
void pass(Run &r, const char *format, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (format[i] != '%') {
            putc(format[i], r.out);
            continue;
        }
        size_t at = i + 1;
        char flag = '\0';
        while (at < length && format[at] != '\0' && strchr("#-+ 0", format[at]) != nullptr)
            flag = format[at++];
        int width = number(r, format, length, at);
        int precision = -1;
        if (at < length && format[at] == '.') {
            at++;
            precision = number(r, format, length, at);
        }
        // A conversion cut off by the end of the format names the terminating NUL.
        char letter = at < length ? format[at] : '\0';
        i = at;
        switch (letter) {
        case '%':
            putc('%', r.out);
            break;
        case 'a': case 'A': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
            const char *arg = nextargument(r);
            double value = *arg == '\0' ? 0.0 : needstrtod(arg);
            fprintf(r.out, conversion(flag, "", letter).c_str(), width, precision, value);
            break;
        }
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            integerconversion(r, flag, width, precision, letter);
            break;
        case 'b':
            if (!escapedargument(r)) {
                r.stopped = true;
                return;
            }
            break;
        case 'c': {
            const char *arg = nextargument(r);
            std::string bytes = decoded(arg, strlen(arg));
            if (!bytes.empty()) {
                CodePoint cp;
                if (charntorune(&cp, bytes.data(), bytes.size()) == 0)
                    cp = RUNEERROR;
                mustfputrune(cp, r.out, "<stdout>");
            }
            break;
        }
        case 's':
            fprintf(r.out, conversion(flag, "", 's').c_str(), width, precision, nextargument(r));
            break;
        default:
            fatalmsg("Invalid format specifier '%c'.\n", letter);
        }
    }
}

// Everything but the closing check; the status so far.
int run(int argc, char **argv, FILE *out)
{
    if (argc < 2)
        usage();
    const char *raw = argv[1];
    size_t rawlength = strlen(raw);
    size_t cut = cutpoint(raw, rawlength);
    bool once = cut != std::string::npos;
    std::string text(raw, once ? cut : rawlength);
    size_t length = decodeescapes(text.data());
    if (length == 0)
        return 0;
    // The decoded format in a buffer of exactly its length: the walk goes by the
    // length (the format may hold NULs) and never past it.
    std::unique_ptr<char[]> format(new char[length]);
    memcpy(format.get(), text.data(), length);

    Run r{out, argv + 2, argc - 2};
    for (;;) {
        int before = r.next;
        pass(r, format.get(), length);
        if (r.stopped || once || r.lastpass || r.next == before)
            break;
    }
    return r.status;
}

} // namespace

int printfsandbox(int argc, char **argv)
{
    return catchfatalrun(run, argc, argv, 1);
}

int printfmain(int argc, char **argv)
{
    progname = argv[0];
    int status = run(argc, argv, stdout);
    return status | closecheck(stdout, "<stdout>");
}
