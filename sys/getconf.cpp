// getconf: print one configuration variable of the system, or of a file system
// given a path.
//   usage: getconf [-v spec] var [path]
//   -v spec  accepted and ignored
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>

#include "messages.h"
#include "options.h"

namespace {

// Looks up one variable name in fixed tables and prints its value as a single line on stdout. Each
// table pairs names with a constant, and the table that holds the name decides how the constant is
// used: passed to pathconf, sysconf or confstr, or printed as it is. The entry function parses the
// options, picks the tables by whether a path was given, and hands the result to a printing
// helper. The helpers tell "undefined" from a real failure through errno, so errno has to be
// cleared right before each query. Unknown names and bad usage end in fatalmsg, which must not
// return.
[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-v spec] var [path]\n", progname);
}

// One table row. The value is a long because the minimum table holds limits that are printed with
// %ld; in the other tables it is a small query constant, which is cast back to int for the library
// call.
struct Variable {
    const char *name;
    long value; // the query constant, or the value itself in the minimum table
};

// Searched only when no path is given, and before the other two tables used in that case. Two
// names may share a constant: PAGE_SIZE and PAGESIZE both ask for _SC_PAGESIZE and so print the
// same number.
constexpr Variable sysconfvars[] = {
    {"AIO_LISTIO_MAX", _SC_AIO_LISTIO_MAX},
    {"AIO_MAX", _SC_AIO_MAX},
    {"AIO_PRIO_DELTA_MAX", _SC_AIO_PRIO_DELTA_MAX},
    {"ARG_MAX", _SC_ARG_MAX},
    {"ATEXIT_MAX", _SC_ATEXIT_MAX},
    {"BC_BASE_MAX", _SC_BC_BASE_MAX},
    {"BC_DIM_MAX", _SC_BC_DIM_MAX},
    {"BC_SCALE_MAX", _SC_BC_SCALE_MAX},
    {"BC_STRING_MAX", _SC_BC_STRING_MAX},
    {"CHILD_MAX", _SC_CHILD_MAX},
    {"COLL_WEIGHTS_MAX", _SC_COLL_WEIGHTS_MAX},
    {"DELAYTIMER_MAX", _SC_DELAYTIMER_MAX},
    {"EXPR_NEST_MAX", _SC_EXPR_NEST_MAX},
    {"HOST_NAME_MAX", _SC_HOST_NAME_MAX},
    {"IOV_MAX", _SC_IOV_MAX},
    {"LINE_MAX", _SC_LINE_MAX},
    {"LOGIN_NAME_MAX", _SC_LOGIN_NAME_MAX},
    {"NGROUPS_MAX", _SC_NGROUPS_MAX},
    {"MQ_OPEN_MAX", _SC_MQ_OPEN_MAX},
    {"MQ_PRIO_MAX", _SC_MQ_PRIO_MAX},
    {"OPEN_MAX", _SC_OPEN_MAX},
    {"_POSIX_ADVISORY_INFO", _SC_ADVISORY_INFO},
    {"_POSIX_BARRIERS", _SC_BARRIERS},
    {"_POSIX_ASYNCHRONOUS_IO", _SC_ASYNCHRONOUS_IO},
    {"_POSIX_CLOCK_SELECTION", _SC_CLOCK_SELECTION},
    {"_POSIX_CPUTIME", _SC_CPUTIME},
    {"_POSIX_FSYNC", _SC_FSYNC},
    {"_POSIX_IPV6", _SC_IPV6},
    {"_POSIX_JOB_CONTROL", _SC_JOB_CONTROL},
    {"_POSIX_MAPPED_FILES", _SC_MAPPED_FILES},
    {"_POSIX_MEMLOCK", _SC_MEMLOCK},
    {"_POSIX_MEMLOCK_RANGE", _SC_MEMLOCK_RANGE},
    {"_POSIX_MEMORY_PROTECTION", _SC_MEMORY_PROTECTION},
    {"_POSIX_MESSAGE_PASSING", _SC_MESSAGE_PASSING},
    {"_POSIX_MONOTONIC_CLOCK", _SC_MONOTONIC_CLOCK},
    {"_POSIX_PRIORITIZED_IO", _SC_PRIORITIZED_IO},
    {"_POSIX_PRIORITY_SCHEDULING", _SC_PRIORITY_SCHEDULING},
    {"_POSIX_RAW_SOCKETS", _SC_RAW_SOCKETS},
    {"_POSIX_READER_WRITER_LOCKS", _SC_READER_WRITER_LOCKS},
    {"_POSIX_REALTIME_SIGNALS", _SC_REALTIME_SIGNALS},
    {"_POSIX_REGEXP", _SC_REGEXP},
    {"_POSIX_SAVED_IDS", _SC_SAVED_IDS},
    {"_POSIX_SEMAPHORES", _SC_SEMAPHORES},
    {"_POSIX_SHARED_MEMORY_OBJECTS", _SC_SHARED_MEMORY_OBJECTS},
    {"_POSIX_SHELL", _SC_SHELL},
    {"_POSIX_SPAWN", _SC_SPAWN},
    {"_POSIX_SPIN_LOCKS", _SC_SPIN_LOCKS},
    {"_POSIX_SPORADIC_SERVER", _SC_SPORADIC_SERVER},
    {"_POSIX_SS_REPL_MAX", _SC_SS_REPL_MAX},
    {"_POSIX_SYNCHRONIZED_IO", _SC_SYNCHRONIZED_IO},
    {"_POSIX_THREAD_ATTR_STACKADDR", _SC_THREAD_ATTR_STACKADDR},
    {"_POSIX_THREAD_ATTR_STACKSIZE", _SC_THREAD_ATTR_STACKSIZE},
    {"_POSIX_THREAD_CPUTIME", _SC_THREAD_CPUTIME},
    {"_POSIX_THREAD_PRIO_INHERIT", _SC_THREAD_PRIO_INHERIT},
    {"_POSIX_THREAD_PRIO_PROTECT", _SC_THREAD_PRIO_PROTECT},
    {"_POSIX_THREAD_PRIORITY_SCHEDULING", _SC_THREAD_PRIORITY_SCHEDULING},
    {"_POSIX_THREAD_PROCESS_SHARED", _SC_THREAD_PROCESS_SHARED},
    {"_POSIX_THREAD_ROBUST_PRIO_INHERIT", _SC_THREAD_ROBUST_PRIO_INHERIT},
    {"_POSIX_THREAD_ROBUST_PRIO_PROTECT", _SC_THREAD_ROBUST_PRIO_PROTECT},
    {"_POSIX_THREAD_SAFE_FUNCTIONS", _SC_THREAD_SAFE_FUNCTIONS},
    {"_POSIX_THREAD_SPORADIC_SERVER", _SC_THREAD_SPORADIC_SERVER},
    {"_POSIX_THREADS", _SC_THREADS},
    {"_POSIX_TIMEOUTS", _SC_TIMEOUTS},
    {"_POSIX_TIMERS", _SC_TIMERS},
    {"_POSIX_TRACE", _SC_TRACE},
    {"_POSIX_TRACE_EVENT_FILTER", _SC_TRACE_EVENT_FILTER},
    {"_POSIX_TRACE_EVENT_NAME_MAX", _SC_TRACE_EVENT_NAME_MAX},
    {"_POSIX_TRACE_INHERIT", _SC_TRACE_INHERIT},
    {"_POSIX_TRACE_LOG", _SC_TRACE_LOG},
    {"_POSIX_TRACE_NAME_MAX", _SC_TRACE_NAME_MAX},
    {"_POSIX_TRACE_SYS_MAX", _SC_TRACE_SYS_MAX},
    {"_POSIX_TRACE_USER_EVENT_MAX", _SC_TRACE_USER_EVENT_MAX},
    {"_POSIX_TYPED_MEMORY_OBJECTS", _SC_TYPED_MEMORY_OBJECTS},
    {"_POSIX_VERSION", _SC_VERSION},
    {"_POSIX_V7_ILP32_OFF32", _SC_V7_ILP32_OFF32},
    {"_POSIX_V7_ILP32_OFFBIG", _SC_V7_ILP32_OFFBIG},
    {"_POSIX_V7_LP64_OFF64", _SC_V7_LP64_OFF64},
    {"_POSIX_V7_LPBIG_OFFBIG", _SC_V7_LPBIG_OFFBIG},
    {"_POSIX2_C_BIND", _SC_2_C_BIND},
    {"_POSIX2_C_DEV", _SC_2_C_DEV},
    {"_POSIX2_CHAR_TERM", _SC_2_CHAR_TERM},
    {"_POSIX2_FORT_DEV", _SC_2_FORT_DEV},
    {"_POSIX2_FORT_RUN", _SC_2_FORT_RUN},
    {"_POSIX2_LOCALEDEF", _SC_2_LOCALEDEF},
    {"_POSIX2_PBS", _SC_2_PBS},
    {"_POSIX2_PBS_ACCOUNTING", _SC_2_PBS_ACCOUNTING},
    {"_POSIX2_PBS_CHECKPOINT", _SC_2_PBS_CHECKPOINT},
    {"_POSIX2_PBS_LOCATE", _SC_2_PBS_LOCATE},
    {"_POSIX2_PBS_MESSAGE", _SC_2_PBS_MESSAGE},
    {"_POSIX2_PBS_TRACK", _SC_2_PBS_TRACK},
    {"_POSIX2_SW_DEV", _SC_2_SW_DEV},
    {"_POSIX2_UPE", _SC_2_UPE},
    {"_POSIX2_VERSION", _SC_2_VERSION},
    {"PAGE_SIZE", _SC_PAGESIZE},
    {"PAGESIZE", _SC_PAGESIZE},
    {"PTHREAD_DESTRUCTOR_ITERATIONS", _SC_THREAD_DESTRUCTOR_ITERATIONS},
    {"PTHREAD_KEYS_MAX", _SC_THREAD_KEYS_MAX},
    {"PTHREAD_STACK_MIN", _SC_THREAD_STACK_MIN},
    {"PTHREAD_THREADS_MAX", _SC_THREAD_THREADS_MAX},
    {"RE_DUP_MAX", _SC_RE_DUP_MAX},
    {"RTSIG_MAX", _SC_RTSIG_MAX},
    {"SEM_NSEMS_MAX", _SC_SEM_NSEMS_MAX},
    {"SEM_VALUE_MAX", _SC_SEM_VALUE_MAX},
    {"SIGQUEUE_MAX", _SC_SIGQUEUE_MAX},
    {"STREAM_MAX", _SC_STREAM_MAX},
    {"SYMLOOP_MAX", _SC_SYMLOOP_MAX},
    {"TIMER_MAX", _SC_TIMER_MAX},
    {"TTY_NAME_MAX", _SC_TTY_NAME_MAX},
    {"TZNAME_MAX", _SC_TZNAME_MAX},
    {"_XOPEN_CRYPT", _SC_XOPEN_CRYPT},
    {"_XOPEN_ENH_I18N", _SC_XOPEN_ENH_I18N},
    {"_XOPEN_REALTIME", _SC_XOPEN_REALTIME},
    {"_XOPEN_REALTIME_THREADS", _SC_XOPEN_REALTIME_THREADS},
    {"_XOPEN_SHM", _SC_XOPEN_SHM},
    {"_XOPEN_STREAMS", _SC_XOPEN_STREAMS},
    {"_XOPEN_UNIX", _SC_XOPEN_UNIX},
    {"_XOPEN_VERSION", _SC_XOPEN_VERSION},
};
// Pins the number of rows at compile time, so a row lost or added by accident stops the build.
// Whoever changes a table on purpose has to change its count as well.
static_assert(std::size(sysconfvars) == 117);

// These variables have strings as values, so they need confstr and a buffer instead of the numeric
// path through printlimit.
constexpr Variable confstrvars[] = {
    {"PATH", _CS_PATH},
    {"POSIX_V7_ILP32_OFF32_CFLAGS", _CS_POSIX_V7_ILP32_OFF32_CFLAGS},
    {"POSIX_V7_ILP32_OFF32_LDFLAGS", _CS_POSIX_V7_ILP32_OFF32_LDFLAGS},
    {"POSIX_V7_ILP32_OFF32_LIBS", _CS_POSIX_V7_ILP32_OFF32_LIBS},
    {"POSIX_V7_ILP32_OFFBIG_CFLAGS", _CS_POSIX_V7_ILP32_OFFBIG_CFLAGS},
    {"POSIX_V7_ILP32_OFFBIG_LDFLAGS", _CS_POSIX_V7_ILP32_OFFBIG_LDFLAGS},
    {"POSIX_V7_ILP32_OFFBIG_LIBS", _CS_POSIX_V7_ILP32_OFFBIG_LIBS},
    {"POSIX_V7_LP64_OFF64_CFLAGS", _CS_POSIX_V7_LP64_OFF64_CFLAGS},
    {"POSIX_V7_LP64_OFF64_LDFLAGS", _CS_POSIX_V7_LP64_OFF64_LDFLAGS},
    {"POSIX_V7_LP64_OFF64_LIBS", _CS_POSIX_V7_LP64_OFF64_LIBS},
    {"POSIX_V7_LPBIG_OFFBIG_CFLAGS", _CS_POSIX_V7_LPBIG_OFFBIG_CFLAGS},
    {"POSIX_V7_LPBIG_OFFBIG_LDFLAGS", _CS_POSIX_V7_LPBIG_OFFBIG_LDFLAGS},
    {"POSIX_V7_LPBIG_OFFBIG_LIBS", _CS_POSIX_V7_LPBIG_OFFBIG_LIBS},
    {"POSIX_V7_WIDTH_RESTRICTED_ENVS", _CS_POSIX_V7_WIDTH_RESTRICTED_ENVS},
    {"V7_ENV", _CS_V7_ENV},
};
// The count covers the PATH row, the twelve rows for flags and libraries, and the two rows about
// environments.
static_assert(std::size(confstrvars) == 15);

// The limits every POSIX system must at least offer, the same everywhere.
constexpr Variable minimumvars[] = {
    {"_POSIX_CLOCKRES_MIN", _POSIX_CLOCKRES_MIN},
    {"_POSIX_AIO_LISTIO_MAX", _POSIX_AIO_LISTIO_MAX},
    {"_POSIX_AIO_MAX", _POSIX_AIO_MAX},
    {"_POSIX_ARG_MAX", _POSIX_ARG_MAX},
    {"_POSIX_CHILD_MAX", _POSIX_CHILD_MAX},
    {"_POSIX_DELAYTIMER_MAX", _POSIX_DELAYTIMER_MAX},
    {"_POSIX_HOST_NAME_MAX", _POSIX_HOST_NAME_MAX},
    {"_POSIX_LINK_MAX", _POSIX_LINK_MAX},
    {"_POSIX_LOGIN_NAME_MAX", _POSIX_LOGIN_NAME_MAX},
    {"_POSIX_MAX_CANON", _POSIX_MAX_CANON},
    {"_POSIX_MAX_INPUT", _POSIX_MAX_INPUT},
    {"_POSIX_MQ_OPEN_MAX", _POSIX_MQ_OPEN_MAX},
    {"_POSIX_MQ_PRIO_MAX", _POSIX_MQ_PRIO_MAX},
    {"_POSIX_NAME_MAX", _POSIX_NAME_MAX},
    {"_POSIX_NGROUPS_MAX", _POSIX_NGROUPS_MAX},
    {"_POSIX_OPEN_MAX", _POSIX_OPEN_MAX},
    {"_POSIX_PATH_MAX", _POSIX_PATH_MAX},
    {"_POSIX_PIPE_BUF", _POSIX_PIPE_BUF},
    {"_POSIX_RE_DUP_MAX", _POSIX_RE_DUP_MAX},
    {"_POSIX_RTSIG_MAX", _POSIX_RTSIG_MAX},
    {"_POSIX_SEM_NSEMS_MAX", _POSIX_SEM_NSEMS_MAX},
    {"_POSIX_SEM_VALUE_MAX", _POSIX_SEM_VALUE_MAX},
    {"_POSIX_SIGQUEUE_MAX", _POSIX_SIGQUEUE_MAX},
    {"_POSIX_SSIZE_MAX", _POSIX_SSIZE_MAX},
    {"_POSIX_STREAM_MAX", _POSIX_STREAM_MAX},
    {"_POSIX_SYMLINK_MAX", _POSIX_SYMLINK_MAX},
    {"_POSIX_SYMLOOP_MAX", _POSIX_SYMLOOP_MAX},
    {"_POSIX_THREAD_DESTRUCTOR_ITERATIONS", _POSIX_THREAD_DESTRUCTOR_ITERATIONS},
    {"_POSIX_THREAD_KEYS_MAX", _POSIX_THREAD_KEYS_MAX},
    {"_POSIX_THREAD_THREADS_MAX", _POSIX_THREAD_THREADS_MAX},
    {"_POSIX_TIMER_MAX", _POSIX_TIMER_MAX},
    {"_POSIX_TTY_NAME_MAX", _POSIX_TTY_NAME_MAX},
    {"_POSIX_TZNAME_MAX", _POSIX_TZNAME_MAX},
    {"_POSIX2_BC_BASE_MAX", _POSIX2_BC_BASE_MAX},
    {"_POSIX2_BC_DIM_MAX", _POSIX2_BC_DIM_MAX},
    {"_POSIX2_BC_SCALE_MAX", _POSIX2_BC_SCALE_MAX},
    {"_POSIX2_BC_STRING_MAX", _POSIX2_BC_STRING_MAX},
    {"_POSIX2_CHARCLASS_NAME_MAX", _POSIX2_CHARCLASS_NAME_MAX},
    {"_POSIX2_COLL_WEIGHTS_MAX", _POSIX2_COLL_WEIGHTS_MAX},
    {"_POSIX2_EXPR_NEST_MAX", _POSIX2_EXPR_NEST_MAX},
    {"_POSIX2_LINE_MAX", _POSIX2_LINE_MAX},
    {"_POSIX2_RE_DUP_MAX", _POSIX2_RE_DUP_MAX},
};
static_assert(std::size(minimumvars) == 42);

// Limits that depend on a file or directory. They are found only when a path is given: "getconf
// NAME_MAX /" works, while "getconf NAME_MAX" is rejected as an invalid variable, since no other
// table has that name.
constexpr Variable pathconfvars[] = {
    {"FILESIZEBITS", _PC_FILESIZEBITS},
    {"LINK_MAX", _PC_LINK_MAX},
    {"MAX_CANON", _PC_MAX_CANON},
    {"MAX_INPUT", _PC_MAX_INPUT},
    {"NAME_MAX", _PC_NAME_MAX},
    {"PATH_MAX", _PC_PATH_MAX},
    {"PIPE_BUF", _PC_PIPE_BUF},
    {"POSIX2_SYMLINKS", _PC_2_SYMLINKS},
    {"POSIX_ALLOC_SIZE_MIN", _PC_ALLOC_SIZE_MIN},
    {"POSIX_REC_INCR_XFER_SIZE", _PC_REC_INCR_XFER_SIZE},
    {"POSIX_REC_MAX_XFER_SIZE", _PC_REC_MAX_XFER_SIZE},
    {"POSIX_REC_MIN_XFER_SIZE", _PC_REC_MIN_XFER_SIZE},
    {"POSIX_REC_XFER_ALIGN", _PC_REC_XFER_ALIGN},
    {"SYMLINK_MAX", _PC_SYMLINK_MAX},
    {"_POSIX_CHOWN_RESTRICTED", _PC_CHOWN_RESTRICTED},
    {"_POSIX_NO_TRUNC", _PC_NO_TRUNC},
    {"_POSIX_VDISABLE", _PC_VDISABLE},
    {"_POSIX_ASYNC_IO", _PC_ASYNC_IO},
    {"_POSIX_PRIO_IO", _PC_PRIO_IO},
    {"_POSIX_SYNC_IO", _PC_SYNC_IO},
};
static_assert(std::size(pathconfvars) == 20);

// Takes the table by reference to an array, so the compiler deduces N and the range-for knows
// where the table ends without a sentinel row. The result points into the constant table itself,
// so it stays valid and must not be freed.
template <size_t N>
const Variable *findvariable(const Variable (&table)[N], const char *name)
{
    for (const Variable &row : table) {
        // The whole name must match, case included: "PATH" does not find "PATH_MAX", and "path"
        // finds nothing.
        if (strcmp(row.name, name) == 0)
            return &row;
    }
    // Null means that this table lacks the name; the caller then tries another table or gives up.
    return nullptr;
}

// A sysconf or pathconf answer. EINVAL for a name of the tables means that this
// platform does not know the variable, which is no error of the caller.
void printlimit(long result, const char *call, long constant)
{
    // A negative result alone is ambiguous, as sysconf and pathconf return -1 both for a failure
    // and for a limit that is not fixed, and leave errno alone in the second case. So -1 with
    // errno 0 or EINVAL goes on to print "undefined", while -1 with ENOENT, from a path that does
    // not exist, is fatal. This holds only if the caller cleared errno just before the query.
    if (result < 0 && errno != 0 && errno != EINVAL)
        fatalmsg("%s %ld:", call, constant);
    // Zero is a proper answer and is printed as 0; only negative results count as undefined.
    if (result < 0)
        puts("undefined");
    else
        printf("%ld\n", result);
}

// Asks confstr twice, first for the size and then for the text, because the length of the string
// is not known beforehand. Either call may return 0, which is judged by errno in the same way as
// in printlimit.
void printconfstr(long constant)
{
    // confstr returns 0 without touching errno when the variable has no value, so an old errno
    // would pass for a failure.
    errno = 0;
    // With a null buffer and size 0 nothing is copied; the return value is the size needed,
    // terminating null included. "/bin:/usr/bin" has 13 characters and gives 14. An empty string
    // gives 1, so it is printed as a blank line and not as "undefined".
    size_t length = confstr(static_cast<int>(constant), nullptr, 0);
    if (length == 0) {
        if (errno != 0 && errno != EINVAL)
            fatalmsg("confstr %ld:", constant);
        puts("undefined");
        return;
    }
    // The length already counts the terminating null, so nothing is added to it. The buffer
    // belongs to this function and is freed at its end.
    char *text = static_cast<char *>(needmalloc(length));
    // needmalloc may have changed errno since the first query, so it is cleared again for the
    // second.
    errno = 0;
    if (confstr(static_cast<int>(constant), text, length) != 0) {
        puts(text);
    } else {
        if (errno != 0 && errno != EINVAL)
            fatalmsg("confstr %ld:", constant);
        puts("undefined");
    }
    free(text);
}

} // namespace

// Returns the exit status. A variable that is known but undefined is still a successful lookup and
// takes the same way out as a printed value.
int getconfmain(int argc, char **argv)
{
    // Set before the options are scanned, since usage prints it.
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    // The colon gives -v an argument, which has to be consumed so that it is not taken for the
    // variable name. The option may be repeated, and its argument is never looked at.
    while ((letter = nextoption(scan, "v:")) != -1) {
        if (letter != 'v')
            usage();
    }
    // From here on argv[0] is the variable and argv[1] the path, if any. For "getconf -v spec
    // PATH", argc is 4 and the scan stops at index 3, which leaves argc 1 and argv[0] "PATH".
    argc -= scan.index;
    argv += scan.index;
    if (argc != 1 && argc != 2)
        usage();

    const char *name = argv[0];
    const Variable *row;
    // A path restricts the search to the pathconf table, so "getconf ARG_MAX /" fails although
    // ARG_MAX is known without a path. The row is used right after the check, which relies on
    // fatalmsg not returning.
    if (argc == 2) {
        if ((row = findvariable(pathconfvars, name)) == nullptr)
            fatalmsg("invalid variable: %s\n", name);
        // Nothing that could set errno may come between this line and the query, or printlimit
        // would misread a result of -1.
        errno = 0;
        printlimit(pathconf(argv[1], static_cast<int>(row->value)), "pathconf", row->value);
    } else if ((row = findvariable(sysconfvars, name)) != nullptr) {
        // Without a path the three remaining tables are tried in turn. No name appears in more
        // than one of them, so their order does not affect the answer; a new row that repeated a
        // name would be hidden by the earlier table.
        errno = 0;
        printlimit(sysconf(static_cast<int>(row->value)), "sysconf", row->value);
    } else if ((row = findvariable(confstrvars, name)) != nullptr) {
        printconfstr(row->value);
    } else if ((row = findvariable(minimumvars, name)) != nullptr) {
        // The row already holds the answer, so the system is not asked and "undefined" cannot
        // occur here.
        printf("%ld\n", row->value);
    } else {
        fatalmsg("invalid variable: %s\n", name);
    }
    // The result of closing stdout becomes the exit status, so this has to come after all the
    // printing.
    return closecheck(stdout, "<stdout>");
}
