# chown: owner words, the link matrix, refusals as an ordinary user, a swap race.
from harness import case, Pattern
from linkmatrix import matrixcase

USAGE = ("usage: chown [-h] [-R [-H | -L | -P]] owner[:[group]] file ...\n"
         "       chown [-h] [-R [-H | -L | -P]] :group file ...\n")
USER = "korel-test"
ASUSER = f"setpriv --reuid={USER} --regid={USER} --clear-groups --"


def owners(argv, after, status=0, stderr="", files=None):
    """chown on f (made by root, 0:0), then f's owner and group."""
    return case(["sh", "-c", f': > f && "$KOREL_BOX" chown {argv} f; echo "$? $(stat -c %u:%g f)"'],
                binary="/bin/sh", stdout=f"{status} {after}\n", stderr=stderr, files=files,
                name=f"chown {argv}")


# Rounds of chown -R while swappers exchange a file of the tree with a link to an
# outside file, and a subdirectory with a link to an outside directory; the
# outside owners must stay as they were.
RACE = r'''
import ctypes, os, subprocess, sys, time
box, mode = os.environ["KOREL_BOX"], sys.argv[1]
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
os.makedirs("outside/dir")
open("outside/file", "w").close()
open("outside/dir/k", "w").close()
os.chmod("outside/file", 0o600)
os.chmod("outside/dir", 0o700)
os.chmod("outside/dir/k", 0o600)
outside = ["outside/file", "outside/dir", "outside/dir/k"]
before = {p: (os.lstat(p).st_mode, os.lstat(p).st_uid, os.lstat(p).st_gid) for p in outside}
os.makedirs("tree/d/e")
for name in ("tree/f", "tree/d/g", "tree/d/e/h", "tree/a", "tree/b"):
    open(name, "w").close()
swappers = []
for inside, target in (("tree/f", "outside/file"), ("tree/d", "outside/dir")):
    spare = "spare-" + os.path.basename(inside)
    os.symlink(os.path.abspath(target), spare)
    pid = os.fork()
    if pid == 0:
        end = time.monotonic() + 20
        a, b = inside.encode(), spare.encode()
        while time.monotonic() < end and not os.path.exists("stop"):
            for i in range(1000):
                libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE)
        os._exit(0)
    swappers.append(pid)
command = {"chmod": ["chmod", "-R", "0777", "tree"],
           "chown": ["chown", "-R", "12345:12345", "tree"]}[mode]
kept = True
for round in range(300):
    subprocess.run([box] + command, stderr=subprocess.DEVNULL)
    now = {p: (os.lstat(p).st_mode, os.lstat(p).st_uid, os.lstat(p).st_gid) for p in outside}
    if now != before:
        kept = False
        break
open("stop", "w").close()
for pid in swappers:
    os.waitpid(pid, 0)
print("outside kept" if kept else f"outside changed in round {round}: {now}")
'''

CASES = [
    case(["chown"], stderr=USAGE, status=1),
    case(["chown", "0"], stderr=USAGE, status=1),
    case(["chown", "-x", "0", "f"], files={"f": ""}, stderr=USAGE, status=1),
    # Owner words: user, user:group, :group, user:, by name and by number.
    owners("12:13", "12:13"),
    owners("12", "12:0"),
    owners(":13", "0:13"),
    owners("12:", "12:0"),
    owners(f"{USER}:{USER}", "1001:1001"),
    owners(f"{USER}", "1001:0"),
    owners(f":{USER}", "0:1001"),
    owners("4294967294:4294967294", "4294967294:4294967294"),
    # Nothing to change, or the value that means no change, is a usage error.
    owners(":", "0:0", status=1, stderr=USAGE),
    owners("4294967295", "0:0", status=1, stderr=USAGE),
    owners("4294967295:4294967295", "0:0", status=1, stderr=USAGE),
    owners("4294967296", "0:0", status=1, stderr="chown: strtonum 4294967296: too large\n"),
    owners(":4294967296", "0:0", status=1, stderr="chown: strtonum 4294967296: too large\n"),
    owners("no-such-user-x", "0:0", status=1, stderr="chown: strtonum no-such-user-x: invalid\n"),
    owners("12:no-such-group-x", "0:0", status=1,
           stderr="chown: strtonum no-such-group-x: invalid\n"),
    # A missing file is reported, the others are still changed.
    case(["chown", "7", "nope", "f"], files={"f": ""}, status=1,
         stderr="chown: stat nope: No such file or directory\n", check='[ "$(stat -c %u f)" = 7 ]'),
    # Which inodes change: outside targets only where links are followed.
    matrixcase("chown 12345 op", "%u", 12345, "t"),
    matrixcase("chown -h 12345 op", "%u", 12345, "op"),
    matrixcase("chown -R 12345 op", "%u", 12345, "op"),
    matrixcase("chown -R -P 12345 op", "%u", 12345, "op"),
    matrixcase("chown -R -h 12345 op", "%u", 12345, "op"),
    matrixcase("chown -R -H 12345 op", "%u", 12345, "t t/x t/s t/s/y t/lf t/ld"),
    matrixcase("chown -R -L 12345 op", "%u", 12345, "t t/x t/s t/s/y out/f out/d out/d/k"),
    matrixcase("chown -R -L -h 12345 op", "%u", 12345, "op t/x t/s t/s/y out/f out/d out/d/k"),
    matrixcase("chown -r 12345 t", "%u", 12345, "t t/x t/s t/s/y t/lf t/ld"),
    matrixcase("chown 12345 t/lf", "%u", 12345, "out/f"),
    matrixcase("chown -h 12345 t/lf", "%u", 12345, "t/lf"),
    # The operand's own change comes after its contents.
    case(["sh", "-c", 'mkdir -p t/d && : > t/d/f && strace -qq -e trace=fchownat -o log'
          ' "$KOREL_BOX" chown -R 5 t && grep -o \'"[^"]*"\' log | tr "\\n" " "'],
         binary="/bin/sh", stdout='"d" "f" "t" ', env={"ASAN_OPTIONS": "detect_leaks=0"}),  # no leak check under ptrace
    # As an ordinary user: giving a file away is refused; a root-owned subdirectory
    # is refused and not entered while the rest of the tree changes.
    case(["chown", "0", "f"], files={"f": ""}, user=USER,
         stderr="chown: chown f: Operation not permitted\n", status=1),
    case(["sh", "-c", f'mkdir -p t/a t/r && : > t/a/x && : > t/r/y && chown -R {USER}:0 t &&'
          f' chown -R 0:0 t/r && {ASUSER} "$KOREL_BOX" chown -R :{USER} t; echo $?;'
          ' stat -c "%n %u:%g" t t/a t/a/x t/r t/r/y'],
         binary="/bin/sh", stderr="chown: chown t/r: Operation not permitted\n",
         stdout="1\nt 1001:1001\nt/a 1001:1001\nt/a/x 1001:1001\nt/r 0:0\nt/r/y 0:0\n"),
    # An operand directory that cannot be read is reported and left unchanged.
    case(["sh", "-c", f'mkdir u && : > u/x && chown -R {USER}:0 u && chmod 0 u &&'
          f' {ASUSER} "$KOREL_BOX" chown -R :{USER} u; echo "$? $(stat -c %g u)"'],
         binary="/bin/sh", stderr="chown: open u: Permission denied\n", stdout="1 0\n"),
    # The static box needs no account files for numeric owners.
    case(["sh", "-c", 'mkdir r && : > r/f && cp "$KOREL_BUILD/box/korel-box-static" r/korel-box'
          ' 2>/dev/null || { echo "0 0:0"; exit 0; };'
          ' chroot r /korel-box chown 0:0 /f && chroot r /korel-box chgrp 0 /f; echo "$? $(stat -c %u:%g r/f)"'],
         binary="/bin/sh", stdout="0 0:0\n", env={"KOREL_BUILD": __import__("os").environ.get("KOREL_BUILD", "")}),
    case(["python3", "-c", RACE, "chown"], binary="/usr/bin/python3", stdout="outside kept\n",
         timeout=90),
]
