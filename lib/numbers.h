// Numbers, sizes, permission modes, backslash escapes and regular expressions
// from the command line, with the same limits and messages everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <regex.h>
#include <sys/types.h>

// The value of a base-10 string within [minimum, maximum], or 0 with *errortext set
// to "invalid", "too small" or "too large" (null on success); errno EINVAL/ERANGE.
extern "C" long long strtonum(const char *string, long long minimum, long long maximum,
                              const char **errortext);
// strtonum that ends the program ("strtonum %s: %s") with status 1.
long long needstrtonum(const char *string, long long minimum, long long maximum);
// strtonum that ends the program with the given status.
long long needstrtonumst(int status, const char *string, long long minimum, long long maximum);
// Whether strtod takes the whole string (what needstrtod accepts).
bool isrealnumber(const char *string);
// The whole string as a double, else exits 1 with "%s: not a real number".
double needstrtod(const char *string);
// A size with an optional B, K, M or G suffix; -1 after a warning.
int64_t parseoffset(const char *string);
// The permission bits that an octal or symbolic expression makes of mode; exits 1 on a bad one.
mode_t modeparse(const char *expression, mode_t mode, mode_t umask);
// The process umask, read without changing it.
mode_t currentumask();
// A -m mode used exactly: modeparse from base with the umask as it was at the
// first call, which also clears the umask.
mode_t exactmode(const char *expression, mode_t base);
// The options of a maker whose only one is -m mode: mode becomes its exactmode
// from mode (left as given without -m). The index of the first operand, or -1 on
// an unknown option (the caller runs its usage function).
int modeoption(int argc, char **argv, mode_t &mode);
// 0 to 15 for a hexadecimal digit of either case, else -1.
int hexdigitval(int c);
// Backslash escapes decoded in place; the length of the result (it may hold NULs).
size_t decodeescapes(char *string);
// regcomp that exits 1 with "invalid regex: %s" when the pattern does not compile.
int needregcomp(regex_t *record, const char *pattern, int flags);
// regcomp that exits with the given status when the pattern does not compile.
int needregcompst(int status, regex_t *record, const char *pattern, int flags);
