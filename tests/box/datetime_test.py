"""date, touch, cal and dd against oracles: GNU date for formatted instants,
Python's datetime for touch's date texts, a Julian-day count for cal's
months, a fixed clock for today, and a process's memory with a hole in it
for dd's noerror.

    python3 datetime_test.py BOX
"""

import datetime
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import zoneinfo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from checks import SANITIZED, check, finish  # noqa: E402

BOX = os.path.abspath(sys.argv[1])
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
ZONES = ["UTC0", "Europe/Berlin", "America/New_York"]

with open(BOX, "rb") as f:
    DYNAMIC = b"/lib64/ld-linux" in f.read(4096)
# A fixed clock (read in the local zone) where a preload works; the real one elsewhere.
FIXED = DYNAMIC and not SANITIZED and os.path.exists(FAKETIME)

tmp = tempfile.mkdtemp(prefix="datetime-test-")


def run(name, *args, tz="UTC0", fixed=False, **kw):
    env = dict(os.environ, TZ=tz, LC_ALL="C")
    if fixed and FIXED:
        env.update(LD_PRELOAD=FAKETIME, FAKETIME="@2026-01-15 12:00:00")
    return subprocess.run([name, *args], executable=BOX, env=env, capture_output=True, cwd=tmp, timeout=20, **kw)


def gnudate(*args, tz):
    return subprocess.run(["/usr/bin/date", *args], env=dict(os.environ, TZ=tz, LC_ALL="C"),
                          capture_output=True, timeout=10).stdout


def test_date():
    # Either side of the changes of 2024 in Europe and America, and ordinary days.
    instants = [0, 1711846799, 1711846800, 1729990799, 1729990800, 1710053999, 1710054000, 1730613599,
                1730613600, 951782400, 4102444800, 2147483648]
    for tz in ZONES:
        for n in instants:
            for fmt in [None, "+%Z %e %j", "+%a %b %d %H:%M:%S %z %Y"]:
                args = ["-d", str(n)] + ([fmt] if fmt else [])
                want = gnudate("-d", "@%d" % n, *([fmt] if fmt else []), tz=tz)
                got = run("date", *args, tz=tz)
                check(got.stdout == want and got.returncode == 0, "date %r in %s: %r, GNU %r" % (args, tz, got.stdout, want))
    for size in (1100, 100000):
        fmt = "+" + "%Y" * (size // 4)
        got = run("date", "-d", "1000000000", fmt, tz="Europe/Berlin")
        want = gnudate("-d", "@1000000000", fmt, tz="Europe/Berlin")
        check(got.stdout == want and len(want) == size + 1, "date of %d bytes: %d bytes" % (size, len(got.stdout)))
    # The current time: fixed, or the same second as GNU's (tried again across a tick).
    if FIXED:
        got = run("date", fixed=True, tz="Europe/Berlin")
        check(got.stdout == b"Thu Jan 15 12:00:00 CET 2026\n", "date now, fixed: %r" % got.stdout)
    else:
        for attempt in range(3):
            before = gnudate(tz="Europe/Berlin")
            got = run("date", tz="Europe/Berlin").stdout
            if got == before == gnudate(tz="Europe/Berlin"):
                break
        check(got == before, "date now: %r, GNU %r" % (got, before))


def epoch(tz, *fields, utc=False):
    zone = datetime.timezone.utc if utc or tz == "UTC0" else zoneinfo.ZoneInfo(tz)
    return int(datetime.datetime(*fields, tzinfo=zone).timestamp())


def test_touch():
    year = 2026 if FIXED else datetime.datetime.now().year
    path = os.path.join(tmp, "f")
    for tz in ZONES:
        # The eight forms; 68 and 69 are the two sides of the two-digit year rule.
        for text, fields, utc in [
            ("07040506", (year, 7, 4, 5, 6), False),
            ("6807040506", (2068, 7, 4, 5, 6), False),
            ("6907040506", (1969, 7, 4, 5, 6), False),
            ("07040506.59", (year, 7, 4, 5, 6, 59), False),
            ("202607040506", (2026, 7, 4, 5, 6), False),
            ("0007040506.07", (2000, 7, 4, 5, 6, 7), False),
            ("199912312359.59", (1999, 12, 31, 23, 59, 59), False),
            ("2026-03-29T01:30:00", (2026, 3, 29, 1, 30), False),
            ("2026-07-01T12:00:00Z", (2026, 7, 1, 12, 0), True),
        ]:
            if os.path.exists(path):
                os.unlink(path)
            r = run("touch", "-t", text, "f", tz=tz, fixed=True)
            want = epoch(tz, *fields, utc=utc)
            got = os.stat(path).st_mtime if r.returncode == 0 else None
            check(got == want and os.stat(path).st_atime == want, "touch -t %s in %s: %r, want %r %r"
                  % (text, tz, got, want, r.stderr))


def julian_day(year, month, day, gregorian):
    """The day count of a date (proleptic rules, any year)."""
    a = (14 - month) // 12
    y = year + 4800 - a
    m = month + 12 * a - 3
    if gregorian:
        return day + (153 * m + 2) // 5 + 365 * y + y // 4 - y // 100 + y // 400 - 32045
    return day + (153 * m + 2) // 5 + 365 * y + y // 4 - 32083


def oracle_month(year, month):
    """(weekday of day 1, 0 Sunday; the printed days)."""
    gregorian = (year, month) > (1752, 9)
    first = (julian_day(year, month, 1, gregorian) + 1) % 7
    nxt = (year + 1, 1) if month == 12 else (year, month + 1)
    last = julian_day(nxt[0], nxt[1], 1, (nxt[0], nxt[1]) > (1752, 9)) - julian_day(year, month, 1, gregorian)
    if (year, month) == (1752, 9):
        # Julian to the 2nd, Gregorian from the 14th: the same day count runs on.
        first = (julian_day(1752, 9, 1, False) + 1) % 7
        return first, [1, 2] + list(range(14, 31))
    return first, list(range(1, last + 1))


def parse_year(text):
    """Every month of cal -y: (weekday column of day 1, days) in order."""
    lines = text.splitlines()
    months = []
    columns = max(len(line) for line in lines) // 23
    for row in range(0, len(lines), 8):
        block = lines[row + 2:row + 8]
        for col in range(columns):
            days, first = [], None
            for week in block:
                cells = week[col * 23:col * 23 + 21]
                for i in range(7):
                    cell = cells[i * 3:i * 3 + 2].strip()
                    if cell:
                        if first is None:
                            first = i
                        days.append(int(cell))
            months.append((first, days))
    return months


def test_cal():
    years = [1, 2, 3, 4, 5, 99, 100, 101, 1581, 1582, 1583, 1699, 1700, 1701, 1751, 1752, 1753, 1899, 1900, 1901,
             9999] + list(range(1999, 2102))
    for year in years:
        r = run("cal", "-y", str(year))
        months = parse_year(r.stdout.decode())
        want = [oracle_month(year, m) for m in range(1, 13)]
        bad = [m + 1 for m in range(12) if months[m:m + 1] != want[m:m + 1]]
        check(r.returncode == 0 and not bad, "cal -y %d: months %r" % (year, bad))
    # Year 0 and the largest year, by the same count: day 1 of January and December.
    for year in (0, 2147483647):
        for month in (1, 2, 3, 12):
            got = parse_year(run("cal", str(month), str(year)).stdout.decode())[0]
            check(got == oracle_month(year, month), "cal %d %d: %r, want %r" % (month, year, got, oracle_month(year, month)))

    # Today: the default month and -3 from January; highlighted only on a terminal.
    if FIXED:
        r = run("cal", fixed=True)
        check(r.stdout.splitlines()[0].strip() == b"January 2026", "cal today: %r" % r.stdout[:40])
        r = run("cal", "-3", fixed=True)
        check(r.stdout.split()[:6] == b"December 2025 January 2026 February 2026".split(), "cal -3: %r" % r.stdout[:80])
        day = b"15"
    else:
        now = datetime.datetime.now()
        day = b"%2d" % now.day
    mark = b"\x1b[7m" + day + b"\x1b[0m"
    check(mark not in run("cal", fixed=True).stdout, "cal through a pipe marks today")
    on_terminal = terminal_output(["cal"], fixed=True)
    check(on_terminal.count(b"\x1b[7m") == 1 and mark in on_terminal, "cal on a terminal: %r" % on_terminal[-200:])


def terminal_output(argv, fixed=False):
    env = dict(os.environ, TZ="UTC0", LC_ALL="C")
    if fixed and FIXED:
        env.update(LD_PRELOAD=FAKETIME, FAKETIME="@2026-01-15 12:00:00")
    master, slave = pty.openpty()
    proc = subprocess.Popen(argv, executable=BOX, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=tmp)
    os.close(slave)
    out = b""
    while True:
        ready, _, _ = select.select([master], [], [], 10)
        if not ready:
            break
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
    proc.wait(10)
    os.close(master)
    return out


HOLE = r'''
import ctypes, sys
libc = ctypes.CDLL(None, use_errno=True)
libc.mmap.restype = ctypes.c_void_p
libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
base = libc.mmap(None, 4 * 4096, 3, 0x22, -1, 0)
for i, ch in enumerate(b"ABCD"):
    ctypes.memset(base + i * 4096, ch, 4096)
libc.munmap(base + 4096, 4096)
print(base, flush=True)
sys.stdin.read()
'''


def test_dd_noerror():
    """Pages A, B, C, D with B unmapped: reading B from /proc/PID/mem fails."""
    helper = subprocess.Popen([sys.executable, "-c", HOLE], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        base = int(helper.stdout.readline())
        page = lambda ch: ch * 4096
        read_error = b"dd: read: Input/output error\n"
        for conv, out, err, status in [
            ("conv=noerror,sync", page(b"A") + page(b"\0") + page(b"C"),
             read_error + b"1+0 records in\n1+0 records out\n2+1 records in\n3+0 records out\n", 0),
            ("conv=noerror", page(b"A") + page(b"C") + page(b"D"),
             read_error + b"1+0 records in\n1+0 records out\n3+0 records in\n3+0 records out\n", 0),
            (None, page(b"A"), read_error, 1),
        ]:
            args = ["if=/proc/%d/mem" % helper.pid, "bs=4096", "skip=%d" % (base // 4096), "count=3"]
            try:
                r = run("dd", *args + ([conv] if conv else []))
            except subprocess.TimeoutExpired:
                check(False, "dd %s on a failing input: did not end" % conv)
                continue
            check((r.stdout, r.stderr, r.returncode) == (out, err, status), "dd %s on a failing input: %r %r %r"
                  % (conv, r.stdout[::4096], r.stderr, r.returncode))
    finally:
        helper.kill()
        helper.wait()


try:
    test_date()
    test_touch()
    test_cal()
    test_dd_noerror()
finally:
    shutil.rmtree(tmp, ignore_errors=True)
finish()
