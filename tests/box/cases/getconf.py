# getconf: system limits and options against Python's view of the same calls,
# the confstr strings, the POSIX minimum values and the messages.
import errno
import os
import subprocess

from harness import case, Pattern

USAGE = "usage: getconf [-v spec] var [path]\n"

SYSCONF = """AIO_LISTIO_MAX AIO_MAX AIO_PRIO_DELTA_MAX ARG_MAX ATEXIT_MAX BC_BASE_MAX BC_DIM_MAX
BC_SCALE_MAX BC_STRING_MAX CHILD_MAX COLL_WEIGHTS_MAX DELAYTIMER_MAX EXPR_NEST_MAX HOST_NAME_MAX
IOV_MAX LINE_MAX LOGIN_NAME_MAX NGROUPS_MAX MQ_OPEN_MAX MQ_PRIO_MAX OPEN_MAX _POSIX_ADVISORY_INFO
_POSIX_BARRIERS _POSIX_ASYNCHRONOUS_IO _POSIX_CLOCK_SELECTION _POSIX_CPUTIME _POSIX_FSYNC
_POSIX_IPV6 _POSIX_JOB_CONTROL _POSIX_MAPPED_FILES _POSIX_MEMLOCK _POSIX_MEMLOCK_RANGE
_POSIX_MEMORY_PROTECTION _POSIX_MESSAGE_PASSING _POSIX_MONOTONIC_CLOCK _POSIX_PRIORITIZED_IO
_POSIX_PRIORITY_SCHEDULING _POSIX_RAW_SOCKETS _POSIX_READER_WRITER_LOCKS _POSIX_REALTIME_SIGNALS
_POSIX_REGEXP _POSIX_SAVED_IDS _POSIX_SEMAPHORES _POSIX_SHARED_MEMORY_OBJECTS _POSIX_SHELL
_POSIX_SPAWN _POSIX_SPIN_LOCKS _POSIX_SPORADIC_SERVER _POSIX_SS_REPL_MAX _POSIX_SYNCHRONIZED_IO
_POSIX_THREAD_ATTR_STACKADDR _POSIX_THREAD_ATTR_STACKSIZE _POSIX_THREAD_CPUTIME
_POSIX_THREAD_PRIO_INHERIT _POSIX_THREAD_PRIO_PROTECT _POSIX_THREAD_PRIORITY_SCHEDULING
_POSIX_THREAD_PROCESS_SHARED _POSIX_THREAD_ROBUST_PRIO_INHERIT _POSIX_THREAD_ROBUST_PRIO_PROTECT
_POSIX_THREAD_SAFE_FUNCTIONS _POSIX_THREAD_SPORADIC_SERVER _POSIX_THREADS _POSIX_TIMEOUTS
_POSIX_TIMERS _POSIX_TRACE _POSIX_TRACE_EVENT_FILTER _POSIX_TRACE_EVENT_NAME_MAX
_POSIX_TRACE_INHERIT _POSIX_TRACE_LOG _POSIX_TRACE_NAME_MAX _POSIX_TRACE_SYS_MAX
_POSIX_TRACE_USER_EVENT_MAX _POSIX_TYPED_MEMORY_OBJECTS _POSIX_VERSION _POSIX_V7_ILP32_OFF32
_POSIX_V7_ILP32_OFFBIG _POSIX_V7_LP64_OFF64 _POSIX_V7_LPBIG_OFFBIG _POSIX2_C_BIND _POSIX2_C_DEV
_POSIX2_CHAR_TERM _POSIX2_FORT_DEV _POSIX2_FORT_RUN _POSIX2_LOCALEDEF _POSIX2_PBS
_POSIX2_PBS_ACCOUNTING _POSIX2_PBS_CHECKPOINT _POSIX2_PBS_LOCATE _POSIX2_PBS_MESSAGE
_POSIX2_PBS_TRACK _POSIX2_SW_DEV _POSIX2_UPE _POSIX2_VERSION PAGE_SIZE PAGESIZE
PTHREAD_DESTRUCTOR_ITERATIONS PTHREAD_KEYS_MAX PTHREAD_STACK_MIN PTHREAD_THREADS_MAX RE_DUP_MAX
RTSIG_MAX SEM_NSEMS_MAX SEM_VALUE_MAX SIGQUEUE_MAX STREAM_MAX SYMLOOP_MAX TIMER_MAX TTY_NAME_MAX
TZNAME_MAX _XOPEN_CRYPT _XOPEN_ENH_I18N _XOPEN_REALTIME _XOPEN_REALTIME_THREADS _XOPEN_SHM
_XOPEN_STREAMS _XOPEN_UNIX _XOPEN_VERSION""".split()
assert len(SYSCONF) == 117

CONFSTR = ["PATH"] + [f"POSIX_V7_{model}_{what}" for model in ("ILP32_OFF32", "ILP32_OFFBIG", "LP64_OFF64", "LPBIG_OFFBIG")
                      for what in ("CFLAGS", "LDFLAGS", "LIBS")] + ["POSIX_V7_WIDTH_RESTRICTED_ENVS", "V7_ENV"]
assert len(CONFSTR) == 15

PATHCONF = """FILESIZEBITS LINK_MAX MAX_CANON MAX_INPUT NAME_MAX PATH_MAX PIPE_BUF POSIX2_SYMLINKS
POSIX_ALLOC_SIZE_MIN POSIX_REC_INCR_XFER_SIZE POSIX_REC_MAX_XFER_SIZE POSIX_REC_MIN_XFER_SIZE
POSIX_REC_XFER_ALIGN SYMLINK_MAX _POSIX_CHOWN_RESTRICTED _POSIX_NO_TRUNC _POSIX_VDISABLE
_POSIX_ASYNC_IO _POSIX_PRIO_IO _POSIX_SYNC_IO""".split()
assert len(PATHCONF) == 20

# POSIX's own minimum values, whatever the platform answers for the limits themselves.
MINIMUM = {
    "_POSIX_CLOCKRES_MIN": 20000000, "_POSIX_AIO_LISTIO_MAX": 2, "_POSIX_AIO_MAX": 1,
    "_POSIX_ARG_MAX": 4096, "_POSIX_CHILD_MAX": 25, "_POSIX_DELAYTIMER_MAX": 32,
    "_POSIX_HOST_NAME_MAX": 255, "_POSIX_LINK_MAX": 8, "_POSIX_LOGIN_NAME_MAX": 9,
    "_POSIX_MAX_CANON": 255, "_POSIX_MAX_INPUT": 255, "_POSIX_MQ_OPEN_MAX": 8,
    "_POSIX_MQ_PRIO_MAX": 32, "_POSIX_NAME_MAX": 14, "_POSIX_NGROUPS_MAX": 8,
    "_POSIX_OPEN_MAX": 20, "_POSIX_PATH_MAX": 256, "_POSIX_PIPE_BUF": 512,
    "_POSIX_RE_DUP_MAX": 255, "_POSIX_RTSIG_MAX": 8, "_POSIX_SEM_NSEMS_MAX": 256,
    "_POSIX_SEM_VALUE_MAX": 32767, "_POSIX_SIGQUEUE_MAX": 32, "_POSIX_SSIZE_MAX": 32767,
    "_POSIX_STREAM_MAX": 8, "_POSIX_SYMLINK_MAX": 255, "_POSIX_SYMLOOP_MAX": 8,
    "_POSIX_THREAD_DESTRUCTOR_ITERATIONS": 4, "_POSIX_THREAD_KEYS_MAX": 128,
    "_POSIX_THREAD_THREADS_MAX": 64, "_POSIX_TIMER_MAX": 32, "_POSIX_TTY_NAME_MAX": 9,
    "_POSIX_TZNAME_MAX": 6, "_POSIX2_BC_BASE_MAX": 99, "_POSIX2_BC_DIM_MAX": 2048,
    "_POSIX2_BC_SCALE_MAX": 99, "_POSIX2_BC_STRING_MAX": 1000, "_POSIX2_CHARCLASS_NAME_MAX": 14,
    "_POSIX2_COLL_WEIGHTS_MAX": 2, "_POSIX2_EXPR_NEST_MAX": 32, "_POSIX2_LINE_MAX": 2048,
    "_POSIX2_RE_DUP_MAX": 255,
}
assert len(MINIMUM) == 42


def sysconfkey(name):
    if name in ("PAGE_SIZE", "PAGESIZE"):
        return "SC_PAGESIZE"
    for prefix, replacement in (("_POSIX2_", "2_"), ("_POSIX_", ""), ("_XOPEN_", "XOPEN_"), ("PTHREAD_", "THREAD_")):
        if name.startswith(prefix):
            return "SC_" + replacement + name[len(prefix):]
    return "SC_" + name


def pathconfkey(name):
    if name == "POSIX2_SYMLINKS":
        return "PC_2_SYMLINKS"
    for prefix in ("_POSIX_", "POSIX_"):
        if name.startswith(prefix):
            return "PC_" + name[len(prefix):]
    return "PC_" + name


def answer(call, *args):
    """What getconf prints for one query, as Python sees the same call; None when it fails."""
    try:
        value = call(*args)
    except OSError as e:
        # A name the platform lacks is "undefined", not an error.
        return "undefined\n" if e.errno == errno.EINVAL else None
    if value is None or (isinstance(value, int) and value < 0):
        return "undefined\n"
    return f"{value}\n"


CASES = []



def platformgetconf(*args):
    """The platform's own getconf, for names Python does not know; None when it has none."""
    if not os.path.exists("/usr/bin/getconf"):
        return None
    r = subprocess.run(["/usr/bin/getconf", *args], capture_output=True)
    return r.stdout if r.returncode == 0 else None


for name in SYSCONF:
    key = sysconfkey(name)
    expected = answer(os.sysconf, key) if key in os.sysconf_names else platformgetconf(name)
    if expected is not None:
        CASES.append(case(["getconf", name], stdout=expected))

for name in PATHCONF:
    key = pathconfkey(name)
    for path in ("/", "/proc"):
        if key in os.pathconf_names:
            expected = answer(os.pathconf, path, key)
        else:
            expected = platformgetconf(name, path)
        if expected is not None:
            CASES.append(case(["getconf", name, path], stdout=expected))

# Python knows only PATH among these; the platform's own getconf answers the others.
for name in CONFSTR:
    expected = None
    if "CS_" + name in os.confstr_names:
        expected = answer(os.confstr, "CS_" + name)
    else:
        expected = platformgetconf(name)
    CASES.append(case(["getconf", name], stdout=expected if expected is not None else Pattern(rb"[^\n]*\n")))

for name, value in MINIMUM.items():
    CASES.append(case(["getconf", name], stdout=f"{value}\n"))

CASES += [
    # glibc answers these three with EINVAL: the platform lacks them.
    case(["getconf", "_POSIX_SS_REPL_MAX"], stdout="undefined\n"),
    case(["getconf", "_POSIX_THREAD_ROBUST_PRIO_INHERIT"], stdout="undefined\n"),
    case(["getconf", "_POSIX_THREAD_ROBUST_PRIO_PROTECT"], stdout="undefined\n"),
    case(["sh", "-c", 'test "$("$KOREL_BOX" getconf PAGESIZE)" = "$("$KOREL_BOX" getconf PAGE_SIZE)" && echo same'],
         binary="/bin/sh", stdout="same\n"),
    case(["getconf", "PAGESIZE"], stdout=f"{os.sysconf('SC_PAGESIZE')}\n"),
    case(["getconf", "PATH"], stdout=f"{os.confstr('CS_PATH')}\n"),
    case(["getconf", "NAME_MAX", "/"], stdout=f"{os.pathconf('/', 'PC_NAME_MAX')}\n"),
    case(["getconf", "NAME_MAX"], stderr="getconf: invalid variable: NAME_MAX\n", status=1),
    case(["getconf", "ARG_MAX", "/"], stderr="getconf: invalid variable: ARG_MAX\n", status=1),
    case(["getconf", "NOSUCH_THING"], stderr="getconf: invalid variable: NOSUCH_THING\n", status=1),
    case(["getconf", "NAME_MAX", "missing"], stderr="getconf: pathconf 3: No such file or directory\n", status=1),
    case(["getconf", "-v", "x", "ARG_MAX"], stdout=f"{os.sysconf('SC_ARG_MAX')}\n"),
    case(["getconf", "-vx", "ARG_MAX"], stdout=f"{os.sysconf('SC_ARG_MAX')}\n"),
    case(["getconf", "-v"], stderr=USAGE, status=1),
    case(["getconf"], stderr=USAGE, status=1),
    case(["getconf", "NAME_MAX", "/", "x"], stderr=USAGE, status=1),
    case(["getconf", "-x", "ARG_MAX"], stderr=USAGE, status=1),
    case(["getconf", "ARG_MAX"], stdout_file="/dev/full",
         stderr="getconf: ferror <stdout>: No space left on device\n", status=1),
    case(["getconf", "_POSIX_SS_REPL_MAX"], stdout_file="/dev/full",
         stderr="getconf: ferror <stdout>: No space left on device\n", status=1),
]
