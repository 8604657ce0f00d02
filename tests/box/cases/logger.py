# logger: records as the system log receives them, at a socket of the case's own
# at /dev/log inside a mount namespace (tests/box/logsink.py).
import os
import pwd

from harness import case, Pattern

USAGE = "usage: logger [-is] [-p priority] [-t tag] [message ...]\n"
SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "logsink.py")
TESTUID = pwd.getpwnam("korel-test").pw_uid


def logged(*args, **kw):
    return case(["unshare", "-m", "python3", SINK, "logger", *args], binary="/usr/bin/unshare", **kw)


def shell(command, **kw):
    return case(["unshare", "-m", "sh", "-c", command, SINK], binary="/usr/bin/unshare", **kw)


def records(*texts):
    return "".join(f"record: {t.encode()!r}\n" for t in texts)


def badname(part):
    return dict(stderr=f"logger: invalid priority name: {part}\n", status=1)


CASES = [
    logged("-t", "t", "-p", "local3.info", "a", "b", stdout=records("<158>t: a b")),
    logged("-t", "t", "-p", "USER.Warning", "m", stdout=records("<12>t: m")),
    logged("-t", "t", "-p", "user.none", "m", stdout=records("<8>t: m")),
    logged("-t", "t", "-p", "user.emerg", "m", stdout=records("<8>t: m")),
    logged("-t", "t", "-p", "local7.debug", "m", stdout=records("<191>t: m")),
    logged("-t", "t", "-p", "security.crit", "m", stdout=records("<34>t: m")),
    logged("-t", "t", "-p", "mark.info", "m", stdout=records("<198>t: m")),
    logged("-t", "t", "-p", "daemon.panic", "m", stdout=records("<24>t: m")),
    # No facility bits: the C library leaves facility 0 after openlog(..., 0).
    logged("-t", "t", "-p", "kern.err", "m", stdout=records("<3>t: m")),
    logged("-t", "t", "m", stdout=records("<5>t: m")),
    # The last -p wins.
    logged("-t", "t", "-p", "mail.info", "-p", "cron.alert", "m", stdout=records("<73>t: m")),
    logged("-t", "t", "-p", "user", "m", **badname("user")),
    logged("-t", "t", "-p", "user.", "m", **badname("user")),
    logged("-t", "t", "-p", "foo.info", "m", **badname("foo")),
    logged("-t", "t", "-p", "user.loud", "m", **badname("loud")),
    logged("-t", "t", "-p", ".info", "m", **badname("")),
    logged("-t", "t", "100% %s %n", stdout=records("<5>t: 100% %s %n")),
    logged("-t", "t", "a", "", "b", stdout=records("<5>t: a  b")),
    logged("-t", "t", "--", "-x", stdout=records("<5>t: -x")),
    logged("-t", "t", stdin="one\ntwo\n\nlast", stdout=records("<5>t: one\n", "<5>t: two\n", "<5>t: \n", "<5>t: last")),
    logged("-t", "t", stdin="", stdout=""),
    logged("-t", "t", stdin="".join(f"{i}\n" for i in range(10000)),
           stdout=records(*(f"<5>t: {i}\n" for i in range(10000))), timeout=60),
    logged("-i", "-t", "t", "m", stdout=Pattern(rb"record: b'<5>t\[[0-9]+\]: m'\n")),
    logged("-t", "", "m", stdout=records("<5>: m")),
    logged("-s", "-t", "t", "m", stdout=records("<5>t: m"), stderr="t: m\n"),
    logged("-si", "-t", "t", "m", stdout=Pattern(rb"record: b'<5>t\[([0-9]+)\]: m'\n"),
           stderr=Pattern(rb"t\[[0-9]+\]: m\n")),
    shell('LOGSINK_STDIN=. exec python3 "$0" logger -t t', stderr="logger: ferror <stdin>: Is a directory\n", status=1),
    # The default identity is the login name.
    shell(f'echo {TESTUID} > /proc/self/loginuid && exec python3 "$0" logger m', stdout=records("<5>korel-test: m")),
    # The operands are joined in linear time.
    shell('exec env LOGSINK_WITHIN=3 python3 "$0" logger -t t $(seq 100000)', stdout="in time\n"),
    logged("-x", stderr=USAGE, status=1),
    logged("-p", stderr=USAGE, status=1),
    logged("-t", stderr=USAGE, status=1),
]
