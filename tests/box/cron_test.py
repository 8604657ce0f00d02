"""cron as a user and an administrator meet it: its messages in the
foreground, its minutes under a fast fake clock, the rights its jobs run
with, and the daemon in a mount namespace of its own.

    python3 cron_test.py BOX messages|minutes|overrun|dates|owners|daemon|realminute

Under a clock sped up a hundredfold a stall of half a second skips a fake
minute, which cron by design never catches up. So cron (and this driver)
run with a real-time priority where that is allowed, its jobs without it,
and a job reported "already running" counts for its minute when its earlier
copy had indeed not been collected yet.
"""

import atexit
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from checks import SANITIZED, SLOW, check, finish  # noqa: E402
import checks  # noqa: E402

BOX = os.path.abspath(sys.argv[1])
GROUP = sys.argv[2]
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def skip(why):
    print("skipped:", why)
    sys.exit(0)


def wait_for(predicate, timeout=5):
    return checks.wait_for(predicate, timeout, 0.02)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return None


tmp = tempfile.mkdtemp(prefix="cron-test-")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
os.chmod(tmp, 0o755)


def realtime():
    """A real-time priority for the calling process, not for its children;
    nothing when the system does not allow it."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK, os.sched_param(1))
    except (OSError, AttributeError):
        pass


def crontab(name, text, mode=0o644, owner=None):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)
    if owner is not None:
        os.chown(path, owner, -1)
    return path


class Cron:
    """cron -n -f TAB with its standard output and error in files."""

    def __init__(self, tab, fake=None, args=None, name="cron", pipe=False):
        self.out = os.path.join(tmp, "out-%d" % len(os.listdir(tmp)))
        self.err = self.out + ".err"
        # Times in the messages are local: the tests judge them in UTC.
        env = dict(os.environ, TZ="UTC0")
        if fake:
            env.update(LD_PRELOAD=FAKETIME, FAKETIME=fake, FAKETIME_DONT_RESET="1")
        with open(self.out, "w") as out, open(self.err, "w") as err:
            self.proc = subprocess.Popen([name] + (args if args is not None else ["-n", "-f", tab]), executable=BOX,
                                         stdout=subprocess.PIPE if pipe else out, stderr=err,
                                         stdin=subprocess.DEVNULL, env=env, cwd=tmp, preexec_fn=realtime)
        atexit.register(self.kill)

    def idle(self):
        """Waiting for the next minute (in ppoll)."""
        return self.syscall() == "271"

    def syscall(self):
        return (read("/proc/%d/syscall" % self.proc.pid) or "").split(" ")[0]

    def stdout(self):
        return read(self.out) or ""

    def stderr(self):
        return read(self.err) or ""

    def stop(self, timeout=1):
        """SIGTERM; the status, or None when cron did not end in time."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout * SLOW)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


RUN = re.compile(r"run: (.*) pid: (\d+) at (.*)$")
ALREADY = re.compile(r"already running (.*) pid: (\d+) at (.*)$")
COMPLETE = re.compile(r"complete: pid: (\d+) ")


def minutes_of(text, command):
    """The minutes at which command ran or was rightly reported running: the
    copy named was started for that command and not yet collected (cron's
    own lines, "already running" and "complete:", are in cron's order)."""
    lines = text.splitlines()
    started = {int(m.group(2)) for m in map(RUN.match, lines) if m and m.group(1) == command}
    done = {}
    for i, line in enumerate(lines):
        m = COMPLETE.match(line)
        if m:
            done.setdefault(int(m.group(1)), i)
    found = []
    for i, line in enumerate(lines):
        for pattern in (RUN, ALREADY):
            m = pattern.match(line)
            if m and m.group(1) == command:
                pid = int(m.group(2))
                if pattern is RUN or (pid in started and done.get(pid, len(lines)) > i):
                    found.append(re.sub(r"(\d\d:\d\d):\d\d", r"\1", m.group(3)))
    return found


def events(text, pattern):
    """(command, minute) of every line that matches: the ctime text without
    its seconds, since under a fast clock a wake-up lands a few fake seconds
    into its minute."""
    found = []
    for line in text.splitlines():
        m = pattern.match(line)
        if m:
            found.append((m.group(1), re.sub(r"(\d\d:\d\d):\d\d", r"\1", m.group(3))))
    return found


def ctimes(start, minutes):
    """The minutes from start (seconds since the epoch, UTC), as events gives them."""
    return [time.strftime("%a %b %e %H:%M %Y", time.gmtime(start + 60 * i)) for i in range(minutes)]


def group_messages():
    # Entries that cannot fall due: a range whose first bound is greater.
    never = "5-2 * * * * true never\n"
    for name, text, mode, want in [
        ("good table", "# a comment\n\n" + never, 0o644, ""),
        ("bad field", never + "0 24 * * * x\n", 0o644, "error: failed to parse `hour' field on line 2\n"),
        ("missing command", never + "\n1 2 3 4 5\n", 0o644, "error: missing `cmd' field on line 3\n"),
        ("comment after a blank", " # not a comment\n", 0o644, "error: failed to parse `min' field on line 1\n"),
        ("writable by others", never, 0o666, "error: {tab} is writable by group or others, refused\n"),
        ("writable by the group", never, 0o664, "error: {tab} is writable by group or others, refused\n"),
    ]:
        tab = crontab("tab", text, mode)
        cron = Cron(tab)
        want = want.format(tab=tab)
        check(wait_for(cron.idle) and wait_for(lambda: cron.stderr() == want, 2), "%s: stderr %r, want %r"
              % (name, cron.stderr(), want))
        check(cron.stop() == 0, "%s: status after SIGTERM" % name)
        check(cron.stdout() == "", "%s: stdout %r" % (name, cron.stdout()))

    tab = os.path.join(tmp, "missing")
    cron = Cron(tab)
    want = "error: can't open %s: No such file or directory\n" % tab
    check(wait_for(lambda: cron.stderr() == want), "missing file: %r" % cron.stderr())
    check(cron.stop() == 0, "missing file: cron did not run on")

    tab = crontab("stranger", "5-2 * * * * x\n", owner=4242)
    cron = Cron(tab)
    want = "error: the owner 4242 of %s has no account, refused\n" % tab
    check(wait_for(lambda: cron.stderr() == want), "owner without account: %r" % cron.stderr())
    cron.stop()

    # Usage: an operand, an unknown option, -f without its file.
    for args in (["-n", "extra"], ["-x"], ["-n", "-f"]):
        r = subprocess.run(["cron"] + args, executable=BOX, capture_output=True, text=True, timeout=10)
        check((r.returncode, r.stdout, r.stderr) == (1, "", "usage: cron [-f file] [-n]\n"),
              "usage for %r: %r %r" % (args, r.returncode, r.stderr))

    # SIGHUP in mid-minute re-reads at once; a bad table discards the old one.
    tab = crontab("tab", "5-2 * * * * true never\n")
    cron = Cron(tab)
    check(wait_for(cron.idle), "reload: cron not waiting")
    crontab("tab", "bad\n")
    cron.proc.send_signal(signal.SIGHUP)
    want = "error: failed to parse `min' field on line 1\nwarning: discarding old crontab entries\n"
    check(wait_for(lambda: cron.stderr() == want, 1), "reload at once: %r" % cron.stderr())
    check(cron.proc.poll() is None, "reload: cron ended")
    # SIGTERM ends it within a second, however long the minute still runs.
    started = time.time()
    check(cron.stop(1) == 0 and time.time() - started < 1 * SLOW, "SIGTERM: not ended within a second")


def need_faketime():
    if SANITIZED:
        skip("a preloaded fake clock does not mix with the sanitizers")
    if not os.path.exists(FAKETIME):
        skip("libfaketime is not installed")
    # The driver too: a signal it sends must come within the fake minute meant.
    realtime()


def group_minutes():
    """100 fake minutes over the turn of a year: every minute exactly once."""
    need_faketime()
    fifo = os.path.join(tmp, "fifo")
    os.mkfifo(fifo)
    released = os.path.join(tmp, "released")
    blocking = "[ -e %s ] || cat %s > /dev/null" % (released, fifo)
    tab = crontab("tab", "".join([
        "* * * * * true one\n",
        "* * * * * true two\n",
        "* * * * * true three\n",
        "*/7 * * * * true seven\n",
        "0 0 1 1 * true newyear\n",
        "59 23 31 12 * true lastminute\n",
        "* * * * * %s\n" % blocking,
    ]))
    start = 1798758000  # 2026-12-31 23:00:00 UTC
    minutes = 101
    cron = Cron(tab, fake="@2026-12-31 22:59:20 x100")
    last = ctimes(start, minutes)[-1]
    # The blocking job holds its command for a few minutes, then is released.
    check(wait_for(lambda: len(events(cron.stdout(), ALREADY)) >= 3, 20), "blocking job: no 'already running'")
    open(released, "w").close()
    with open(fifo, "w"):
        pass
    # Every job of the last minute has written its line (a job writes its own).
    check(wait_for(lambda: all(last in minutes_of(cron.stdout(), c)
                               for c in ("true one", "true two", "true three", blocking)), 120),
          "minutes: never reached %s: %r" % (last, cron.stdout()[-300:]))
    check(cron.stop() == 0, "minutes: status after SIGTERM")
    out = cron.stdout()
    runs = events(out, RUN)
    every = ctimes(start, minutes)
    # Each minute once: a run, or a copy still running under load.
    for command in ("true one", "true two", "true three"):
        seen = sorted((t for t in minutes_of(out, command) if t in every), key=every.index)
        check(seen == every, "%s: minutes %r" % (command, [t for t in every if seen.count(t) != 1][:5]))
        check(sum(c == command for c, _ in runs) > minutes // 2, "%s: mostly held" % command)
    sevens = [t for i, t in enumerate(every) if (i % 60) % 7 == 0 and i % 60 != 0]
    check(sorted(t for c, t in runs if c == "true seven" and t in every) == sorted(sevens), "*/7: %r"
          % [t for c, t in runs if c == "true seven"])
    check([t for c, t in runs if c == "true newyear"] == ["Fri Jan  1 00:00 2027"], "new year: %r"
          % [t for c, t in runs if c == "true newyear"])
    check([t for c, t in runs if c == "true lastminute"] == ["Thu Dec 31 23:59 2026"], "last minute: %r"
          % [t for c, t in runs if c == "true lastminute"])
    # The blocking command ran or was reported running at every minute, never both.
    held = [t for c, t in events(out, ALREADY) if c == blocking and t in every]
    ran = [t for c, t in runs if c == blocking and t in every]
    check(len(held) >= 3 and not set(held) & set(ran) and sorted(held + ran, key=every.index) == every,
          "blocking job: held %r ran %r" % (held[:5], ran[:5]))
    check("complete: pid:" in out and "returned: 0" in out, "no complete lines")


def group_overrun():
    """A minute whose entries take past its end: the next minute is still
    checked, at once. cron's output is a pipe the test leaves full, so cron
    stalls in the middle of 12:00 until the fake clock is well into 12:01.
    No job ends meanwhile, so no signal wakes cron on its own."""
    need_faketime()
    fifo = os.path.join(tmp, "fifo")
    os.mkfifo(fifo)
    first = "cat %s > /dev/null" % fifo
    other = "cat %s > /dev/null 2>&1" % fifo
    # The first entry is tested before the stall; of the others one copy runs
    # and the rest each write an "already running" line.
    tab = crontab("tab", "* * * * * %s\n" % first + "* * * * * %s\n" % other * 1500)
    started = time.time()
    cron = Cron(tab, fake="@2026-03-01 11:59:50 x30", pipe=True)
    check(wait_for(lambda: cron.syscall() == "1", 10), "overrun: cron never stalled on its output")
    # 12:01:30 in fake time, 100 fake seconds after the start.
    wait_for(lambda: time.time() > started + 100 / 30, 10)
    out = []
    reader = threading.Thread(target=lambda: out.extend(iter(lambda: cron.proc.stdout.read1(65536), b"")),
                              daemon=True)
    reader.start()
    checked = lambda: [t for c, t in events(b"".join(out).decode(), RUN) + events(b"".join(out).decode(), ALREADY)
                       if c == first]
    check(wait_for(lambda: len(checked()) >= 2, 10), "overrun: %r" % checked())
    check(checked()[:2] == ["Sun Mar  1 12:00 2026", "Sun Mar  1 12:01 2026"], "overrun: minutes %r" % checked())
    check(cron.stop() == 0, "overrun: status")
    # Let the jobs go: an end of file once they have the FIFO open.
    def release():
        try:
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            return True
        except OSError:
            return False
    check(wait_for(release), "overrun: the jobs never opened the FIFO")


def group_dates():
    """A Friday the 13th, a reload in mid-minute under the fake clock."""
    need_faketime()
    tab = crontab("tab", "0 0 13 * 5 true friday\n0 0 13 * 4 true thursday\n0 0 * 2 5 true february\n")
    cron = Cron(tab, fake="@2026-02-12 23:59:30 x60")
    check(wait_for(lambda: ("true friday", "Fri Feb 13 00:00 2026") in events(cron.stdout(), RUN), 10),
          "Friday the 13th: %r" % cron.stdout())
    check(wait_for(lambda: "true february" in cron.stdout()), "february: %r" % cron.stdout())
    # The job after the reload also shows the signal mask it got: nothing blocked.
    mask = os.path.join(tmp, "mask")
    # exec: a shell waiting for a child of its own blocks every signal meanwhile.
    crontab("tab", "* * * * * true reloaded\n* * * * * exec grep SigBlk /proc/self/status > %s\n" % mask)
    cron.proc.send_signal(signal.SIGHUP)
    check(wait_for(lambda: ("true reloaded", "Fri Feb 13 00:01 2026") in events(cron.stdout(), RUN), 10),
          "reloaded: %r" % cron.stdout())
    check(wait_for(lambda: read(mask)) == "SigBlk:\t0000000000000000\n", "job's signal mask: %r" % read(mask))
    check(cron.stop() == 0, "dates: status")
    check("thursday" not in cron.stdout(), "a Thursday the 13th ran: %r" % cron.stdout())
    check(cron.stderr() == "", "dates: stderr %r" % cron.stderr())


def group_owners():
    """Jobs run as the crontab's owner; a crontab others may write is refused."""
    need_faketime()
    user = pwd.getpwnam("korel-test")
    outdir = os.path.join(tmp, "jobs")
    os.mkdir(outdir)
    os.chmod(outdir, 0o777)
    job = "id -u > {0}/{1}.tmp; id -G >> {0}/{1}.tmp; echo $HOME >> {0}/{1}.tmp; mv {0}/{1}.tmp {0}/{1}"
    for name, owner, mode, want in [
        ("user", user.pw_uid, 0o644, "%d\n%s\n%s\n" % (user.pw_uid, " ".join(
            str(g) for g in os.getgrouplist("korel-test", user.pw_gid)), user.pw_dir)),
        ("root", 0, 0o644, "0\n"),
    ]:
        tab = crontab("tab-" + name, "* * * * * %s\n" % job.format(outdir, name), mode, owner)
        cron = Cron(tab, fake="@2026-05-01 11:59:30 x60")
        result = os.path.join(outdir, name)
        check(wait_for(lambda: read(result) is not None, 10), "%s: job did not run: %r %r"
              % (name, cron.stdout(), cron.stderr()))
        got = read(result) or ""
        check(got == want if name == "user" else got.startswith(want), "%s: job ran as %r, want %r"
              % (name, got, want))
        cron.stop()

    # Writable by others: refused with its record, nothing runs; a good table
    # given later runs at the next minute, so the refused one had its minute.
    tab = crontab("tab-open", "* * * * * touch %s/open\n" % outdir, 0o666, user.pw_uid)
    started = time.time()
    cron = Cron(tab, fake="@2026-05-01 11:59:30 x60")
    check(wait_for(lambda: "writable by group or others" in cron.stderr()), "open: %r" % cron.stderr())
    # The refused table lives through 12:00 (half a real second in) before it is mended.
    wait_for(lambda: time.time() > started + 1)
    os.chmod(tab, 0o644)
    crontab("tab-open", "* * * * * touch %s/later\n" % outdir, 0o644, user.pw_uid)
    cron.proc.send_signal(signal.SIGHUP)
    check(wait_for(lambda: os.path.exists(os.path.join(outdir, "later")), 10), "open: the good table never ran")
    check(not os.path.exists(os.path.join(outdir, "open")), "open: the refused table ran its job")
    cron.stop()


def group_realminute():
    """The static box (no preload there): one real minute boundary."""
    tab = crontab("tab", "* * * * * true static\n")
    cron = Cron(tab)
    check(wait_for(lambda: "run: true static pid:" in cron.stdout(), 65), "no run in a real minute: %r %r"
          % (cron.stdout(), cron.stderr()))
    check(wait_for(lambda: "complete: pid:" in cron.stdout(), 5), "no complete: %r" % cron.stdout())
    check(cron.stop() == 0, "real minute: status")


def group_daemon():
    """Detached, in a mount namespace with a private /dev (its /dev/log the
    test's) and /run: the syslog records, the pid file, one daemon only."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        skip("needs root and unshare")
    if len(sys.argv) < 4:
        r = subprocess.run(["unshare", "-m", sys.executable, sys.argv[0], BOX, "daemon",
                            os.readlink("/proc/self/ns/mnt")], timeout=60 * SLOW)
        sys.exit(r.returncode)
    # Never touch the machine's own /dev: only inside a namespace of its own.
    if os.readlink("/proc/self/ns/mnt") == sys.argv[3]:
        check(False, "daemon: not in a mount namespace of its own")
        finish()
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/dev"], check=True)
    os.mknod("/dev/null", 0o666 | 0o020000, os.makedev(1, 3))
    os.chmod("/dev/null", 0o666)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
    log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    log.bind("/dev/log")
    log.settimeout(5 * SLOW)

    tab = crontab("tab", "x * * * * true\n")
    first = subprocess.run(["cron", "-f", tab], executable=BOX, capture_output=True, text=True, timeout=10)
    check(first.returncode == 0 and first.stderr == "", "daemon: start %r %r" % (first.returncode, first.stderr))
    pid = int(wait_for(lambda: (read("/var/run/crond.pid") or "").strip()) or 0)
    check(pid > 0 and read("/var/run/crond.pid") == "%d\n" % pid, "daemon: pid file %r" % read("/var/run/crond.pid"))
    try:
        record = log.recv(4096).decode()
    except socket.timeout:
        record = ""
    check(re.fullmatch(r"<75>.*cron\[%d\]: error: failed to parse `min' field on line 1\n?" % pid, record) is not None,
          "daemon: record %r" % record)

    second = subprocess.run(["cron", "-f", tab], executable=BOX, capture_output=True, text=True, timeout=10)
    check((second.returncode, second.stderr) == (1, "cron: another cron holds /var/run/crond.pid\n"),
          "second daemon: %r %r" % (second.returncode, second.stderr))
    check(read("/var/run/crond.pid") == "%d\n" % pid, "second daemon: pid file %r" % read("/var/run/crond.pid"))
    # Several foreground daemons may run beside it.
    foreground = Cron(tab)
    check(wait_for(foreground.idle), "foreground beside the daemon: %r" % foreground.stderr())
    foreground.stop()

    os.kill(pid, signal.SIGTERM)
    check(wait_for(lambda: not os.path.exists("/proc/%d" % pid)), "daemon: SIGTERM did not end it")
    check(not os.path.exists("/var/run/crond.pid"), "daemon: pid file left")


{
    "messages": group_messages,
    "minutes": group_minutes,
    "overrun": group_overrun,
    "dates": group_dates,
    "owners": group_owners,
    "daemon": group_daemon,
    "realminute": group_realminute,
}[GROUP]()
finish()
