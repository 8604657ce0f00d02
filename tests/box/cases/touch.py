# touch: the slots the options fill, the date texts it refuses whole, the
# reference file's nanoseconds, creation, and the first failure ending the run.
import os

from harness import case

USAGE = "usage: touch [-acm] [-d time | -r ref_file | -t time | -T time] file ...\n"
SET1000 = "\"$KOREL_BOX\" touch -T 1000 f"
# The times as seconds.nanoseconds: access, then modification.
NANO = "python3 -c 'import os; s = os.stat(\"f\"); print(s.st_atime_ns, s.st_mtime_ns)'"


def times(path, atime, mtime):
    return f"test \"$(stat -c '%X %Y' {path})\" = '{atime} {mtime}'"


REF = {"ref": "r"}
REFSET = "python3 -c 'import os; os.utime(\"ref\", ns=(1000000000123456789, 1100000000987654321))'"

CASES = [
    case(["touch"], stderr=USAGE, status=1),
    case(["touch", "-x", "f"], stderr=USAGE, status=1, after={"f": None}),
    case(["touch", "-T", "1000", "f"], check=times("f", 1000, 1000) + " && test ! -s f"),
    case(["touch", "-T", "-1", "f"], stderr="touch: strtonum -1: too small\n", status=1, after={"f": None}),
    # -a and -m alone leave the other time as it was.
    case(["touch", "-a", "-T", "2000", "f"], files={"f": "x"}, setup=SET1000, check=times("f", 2000, 1000)),
    case(["touch", "-m", "-T", "2000", "f"], files={"f": "x"}, setup=SET1000, check=times("f", 1000, 2000)),
    case(["touch", "-am", "-T", "2000", "f"], files={"f": "x"}, setup=SET1000, check=times("f", 2000, 2000)),
    # -r keeps nanoseconds; -r then -d: access from the date, modification from the file.
    case(["touch", "-r", "ref", "f"], files=REF, setup=REFSET,
         check=NANO + " | grep -qx '1000000000123456789 1100000000987654321'"),
    case(["touch", "-r", "ref", "-T", "5", "f"], files=REF, setup=REFSET,
         check=NANO + " | grep -qx '5000000000 1100000000987654321'"),
    case(["touch", "-T", "5", "-r", "ref", "f"], files=REF, setup=REFSET,
         check=NANO + " | grep -qx '1000000000123456789 1100000000987654321'"),
    case(["touch", "-r", "x", "f"], stderr="touch: stat 'x': No such file or directory\n", status=1,
         after={"f": None}),
    # -c creates nothing; a new file gets 0666 less the umask.
    case(["touch", "-c", "f"], after={"f": None}),
    case(["sh", "-c", 'umask 027; "$KOREL_BOX" touch f; stat -c %a f'], binary="/bin/sh", stdout="640\n"),
    case(["sh", "-c", 'umask 0; "$KOREL_BOX" touch f; stat -c %a f'], binary="/bin/sh", stdout="666\n"),
    # The first failure ends the run: the files before it are touched, those after it are not.
    case(["touch", "-T", "7", "a", "no/b", "c"], stderr="touch: open no/b: No such file or directory\n", status=1,
         check=times("a", 7, 7), after={"c": None}),
    case(["touch", "-T", "7", "a", "d/x", "c"], files={"d": {"dir": True, "mode": 0o555}}, user="korel-test",
         stderr="touch: open d/x: Permission denied\n", status=1, after={"c": None}),
    # A dangling link is not followed into a new file.
    case(["touch", "l"], files={"l": {"symlink": "target"}}, stderr="touch: open l: File exists\n", status=1,
         after={"target": None}),
    case(["touch", "-T", "9", "l"], files={"l": {"symlink": "t"}, "t": "x"}, check=times("t", 9, 9)),
    # Date texts: a wrong length, a 20-character text without Z, and texts that
    # only a lenient parse would take; the file stays as it was.
    case(["touch", "-t", "202601021"], files={"f": "x"}, setup=SET1000,
         stderr="touch: Invalid date format length\n", status=1, check=times("f", 1000, 1000)),
    case(["touch", "-d", "2026-01-02T03:04:05X", "f"], files={"f": "x"}, setup=SET1000,
         stderr="touch: Invalid time zone\n", status=1, check=times("f", 1000, 1000)),
] + [
    case(["touch", "-t", text, "f"], files={"f": "x"}, setup=SET1000,
         stderr=f"touch: strptime {text}: Invalid date format\n", status=1, check=times("f", 1000, 1000))
    for text in ["0102030a", "1 2 3 45", "010203040 ", " 1020304", "0102030405.6x", "2026-01-02 03:04:05",
                 "2026-01-02T03:04:0 Z", "2613020304", "0102030405.7a", "+102030405"]
]
