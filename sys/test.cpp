// test and [: evaluate a conditional expression of zero to four arguments.
//
// usage: test [expression]
//        [ [expression] ]
// There are no options; the answer is the exit status (0 true, 1 false, 2 error).
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "numbers.h"
#include "test.h"

namespace {

// Pairs an operator word with the predicate that twoargs calls on the single operand after it.
struct UnaryTest {
    const char *name;
    bool (*test)(const char *operand);
};

struct BinaryTest {
    const char *name;
    bool (*test)(const char *left, const char *right);
};

// Status 2 keeps a malformed expression apart from a false one, which exits with 1. Being
// noreturn, it can end functions that must otherwise return a value.
[[noreturn]] void error(const char *format, const char *word = "")
{
    fatalmsgst(2, format, word);
}

// The file's status through stat, masked to the bits asked for; false when stat fails.
bool statis(const char *path, mode_t type)
{
    struct stat st;
    // The file type is a number held in several bits, not one flag each, so the whole field is
    // compared. On Linux S_IFSOCK (0140000) contains the bits of S_IFDIR (0040000), and a plain
    // bit test would take a socket for a directory.
    return stat(path, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

bool statbit(const char *path, mode_t bit)
{
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & bit) != 0;
}

bool canaccess(const char *path, int how)
{
    // AT_EACCESS checks with the effective user and group IDs; without it the real ones would be
    // used.
    return faccessat(AT_FDCWD, path, how, AT_EACCESS) == 0;
}

bool isblock(const char *s) { return statis(s, S_IFBLK); }
bool ischar(const char *s) { return statis(s, S_IFCHR); }
bool isdirectory(const char *s) { return statis(s, S_IFDIR); }
bool exists(const char *s) { return canaccess(s, F_OK); }
bool isregular(const char *s) { return statis(s, S_IFREG); }
bool setgid(const char *s) { return statbit(s, S_ISGID); }
bool sticky(const char *s) { return statbit(s, S_ISVTX); }
bool isfifo(const char *s) { return statis(s, S_IFIFO); }
bool readable(const char *s) { return canaccess(s, R_OK); }
bool issocket(const char *s) { return statis(s, S_IFSOCK); }
bool setuid(const char *s) { return statbit(s, S_ISUID); }
bool writable(const char *s) { return canaccess(s, W_OK); }
bool executable(const char *s) { return canaccess(s, X_OK); }
bool notempty(const char *s) { return s[0] != '\0'; }
bool empty(const char *s) { return s[0] == '\0'; }

bool islink(const char *s)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link is still true here while exists, which
    // follows links, is false.
    return lstat(s, &st) == 0 && S_ISLNK(st.st_mode);
}

bool hassize(const char *s)
{
    struct stat st;
    return stat(s, &st) == 0 && st.st_size > 0;
}

bool isterminal(const char *s)
{
    // The upper bound is the largest 32-bit int, so the cast cannot change the descriptor number.
    return isatty(static_cast<int>(needstrtonumst(2, s, 0, 2147483647))) == 1;
}

// twoargs scans until the null name, so that row must stay last.
const UnaryTest unarytests[] = {
    {"-b", isblock}, {"-c", ischar},     {"-d", isdirectory}, {"-e", exists},     {"-f", isregular},
    {"-g", setgid},  {"-h", islink},     {"-k", sticky},      {"-L", islink},     {"-n", notempty},
    {"-p", isfifo},  {"-r", readable},   {"-S", issocket},    {"-s", hassize},    {"-t", isterminal},
    {"-u", setuid},  {"-w", writable},   {"-x", executable},  {"-z", empty},      {nullptr, nullptr},
};

// Two decimal integers of any length compared as digit strings: -1, 0 or 1.
int compareintegers(const char *a, const char *b)
{
    int signa = *a == '-' ? -1 : 1, signb = *b == '-' ? -1 : 1;
    if (*a == '-' || *a == '+')
        a++;
    if (*b == '-' || *b == '+')
        b++;
    // Rejects an empty operand or a lone sign. This must come before the zeros are stripped, since
    // a valid "0" is empty after that.
    if (*a == '\0' || *b == '\0')
        error("expected integer operands\n");
    for (const char *p : {a, b})
        for (; *p != '\0'; p++)
            if (*p < '0' || *p > '9')
                error("expected integer operands\n");
    while (*a == '0')
        a++;
    while (*b == '0')
        b++;
    // Zero gets class 0 whatever its sign, so "-0" equals "+0". Different classes settle the order
    // without looking at the digits.
    int classa = *a != '\0' ? signa : 0, classb = *b != '\0' ? signb : 0;
    if (classa != classb)
        return classa < classb ? -1 : 1;
    size_t lengtha = strlen(a), lengthb = strlen(b);
    if (lengtha == lengthb) {
        int order = memcmp(a, b, lengtha);
        // With equal lengths, byte order is numeric order. The class flips it for negatives: -34
        // against -35 gives -1 * -1 = 1.
        return (order < 0 ? -1 : order > 0 ? 1 : 0) * classa;
    }
    // Without leading zeros the longer number has the greater magnitude: -12 against -5 gives 1 *
    // -1 = -1.
    return (lengtha < lengthb ? -1 : 1) * classa;
}

bool equal(const char *a, const char *b) { return strcmp(a, b) == 0; }
bool differ(const char *a, const char *b) { return strcmp(a, b) != 0; }
bool eq(const char *a, const char *b) { return compareintegers(a, b) == 0; }
bool ne(const char *a, const char *b) { return compareintegers(a, b) != 0; }
bool gt(const char *a, const char *b) { return compareintegers(a, b) > 0; }
bool ge(const char *a, const char *b) { return compareintegers(a, b) >= 0; }
bool lt(const char *a, const char *b) { return compareintegers(a, b) < 0; }
bool le(const char *a, const char *b) { return compareintegers(a, b) <= 0; }

bool samefile(const char *a, const char *b)
{
    struct stat sa, sb;
    // Inode numbers are unique only within one device, so both must match. stat follows links, so
    // a link and its target count as the same file.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The modification times of two files in order (-1, 0, 1); false when either is missing.
bool mtimeorder(const char *a, const char *b, int &order)
{
    struct stat sa, sb;
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0)
        return false;
    const struct timespec &ta = sa.st_mtim, &tb = sb.st_mtim;
    if (ta.tv_sec != tb.tv_sec)
        order = ta.tv_sec < tb.tv_sec ? -1 : 1;
    else
        order = ta.tv_nsec < tb.tv_nsec ? -1 : ta.tv_nsec > tb.tv_nsec ? 1 : 0;
    return true;
}

bool older(const char *a, const char *b)
{
    int order;
    // order is set only when mtimeorder succeeds, so the call must stay on the left of &&. With a
    // missing file or equal times, both older and newer are false.
    return mtimeorder(a, b, order) && order < 0;
}

bool newer(const char *a, const char *b)
{
    int order;
    return mtimeorder(a, b, order) && order > 0;
}

const BinaryTest binarytests[] = {
    {"=", equal}, {"!=", differ}, {"-eq", eq},         {"-ne", ne},    {"-gt", gt},      {"-ge", ge},
    {"-lt", lt},  {"-le", le},    {"-ef", samefile},   {"-ot", older}, {"-nt", newer},   {nullptr, nullptr},
};

bool evaluate(int count, char **args);

bool onearg(char **args)
{
    return args[0][0] != '\0';
}

bool twoargs(char **args)
{
    // Tested before the table, so "! x" negates the one-argument test of x.
    if (strcmp(args[0], "!") == 0)
        return !onearg(args + 1);
    for (const UnaryTest *t = unarytests; t->name != nullptr; t++)
        if (strcmp(t->name, args[0]) == 0)
            return t->test(args[1]);
    error("bad unary test %s\n", args[0]);
}

bool threeargs(char **args)
{
    // Binary operators win over negation: "! = x" compares the strings "!" and "x", while "! -n x"
    // finds no operator in the middle and negates twoargs.
    for (const BinaryTest *t = binarytests; t->name != nullptr; t++)
        if (strcmp(t->name, args[1]) == 0)
            return t->test(args[0], args[2]);
    if (strcmp(args[0], "!") == 0)
        return !twoargs(args + 1);
    error("bad binary test %s\n", args[1]);
}

// The argument count alone picks the rule, so an operand that looks like an operator is still
// plain text where the count makes it one: "test -n" is true as a non-empty string.
bool evaluate(int count, char **args)
{
    switch (count) {
    case 0:
        return false;
    case 1:
        return onearg(args);
    case 2:
        return twoargs(args);
    case 3:
        return threeargs(args);
    // run lets through at most four arguments, so four is the count handled here, and only as a
    // negated three-argument test.
    default:
        if (strcmp(args[0], "!") == 0)
            return !threeargs(args + 1);
        error("too many arguments\n");
    }
}

int run(int argc, char **argv, FILE *)
{
    if (argc > 0) {
        argc--;
        argv++;
    }
    size_t length = progname != nullptr ? strlen(progname) : 0;
    // Matches "[" alone or as the last path component, such as "/bin/[", but not "x[". The length
    // == 1 check comes first so that length - 2 cannot wrap below zero.
    if (length > 0 && progname[length - 1] == '[' && (length == 1 || progname[length - 2] == '/')) {
        // With no argument the last word is the invocation name, which is never "]".
        const char *last = argc > 0 ? argv[argc - 1] : progname;
        if (strcmp(last, "]") != 0)
            error("no matching ]\n");
        // The closing bracket is dropped before the limit and the dispatch see the count: "[ a = b
        // ]" leaves three arguments.
        argc--;
    }
    if (argc > 4)
        error("too many arguments\n");
    return evaluate(argc, argv) ? 0 : 1;
}

} // namespace

int testsandbox(int argc, char **argv)
{
    // run reads progname to decide whether a closing "]" is required, so it must be set first.
    progname = argv[0];
    return catchfatalrun(run, argc, argv, 2);
}

int testmain(int argc, char **argv)
{
    progname = argv[0];
    return run(argc, argv, stdout);
}
