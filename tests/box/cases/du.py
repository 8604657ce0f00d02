# du: lines and depths, block sizes, links, other file systems, refusals, and GNU du
# as the oracle on trees with hard links and sparse files, and on /usr.
from harness import case, Pattern

USAGE = "usage: du [-a | -s] [-d depth] [-h] [-k] [-H | -L | -P] [-x] [file ...]\n"
USER = "korel-test"
# A tree of two levels with a one-byte file at each.
TREE = {"t/f": "x", "t/s/g": "y", "t/s/u/h": "z"}
N = r"[0-9]+"


def lines(*paths):
    return Pattern("".join(f"{N}\t{p}\n" for p in paths))


# Sorted lines of the box and of GNU du (hard links counted at every link, 512-byte
# or 1024-byte blocks) for the same operands.
ORACLE = r'''
import os, subprocess, sys
box = os.environ["KOREL_BOX"]
os.makedirs("t/a/b")
with open("t/a/one", "w") as f:
    f.write("1")
os.link("t/a/one", "t/a/b/same")
os.link("t/a/one", "t/two")
with open("t/sparse", "wb") as f:
    f.truncate(50 << 20)
    f.seek(20 << 20)
    f.write(b"x" * 100000)
with open("t/a/b/big", "wb") as f:
    f.write(os.urandom(300000))
os.symlink("a", "t/link")
os.mkfifo("t/a/fifo")
for ours, theirs, where in ((["-a"], ["-a", "-l", "-B512"], "t"), (["-k"], ["-k", "-l"], "t"),
                            (["-a", "-k"], ["-a", "-k", "-l"], "t"), ([], ["-l", "-B512"], "t"),
                            (["-s"], ["-s", "-l", "-B512"], "t"), (["-a"], ["-a", "-l", "-B512"], "/usr")):
    a = subprocess.run([box, "du"] + ours + [where], capture_output=True, text=True)
    b = subprocess.run(["/usr/bin/du"] + theirs + [where], capture_output=True, text=True)
    if a.returncode != b.returncode or sorted(a.stdout.splitlines()) != sorted(b.stdout.splitlines()):
        print("differ:", ours, where, a.returncode, b.returncode, a.stderr[:300])
        diff = set(a.stdout.splitlines()) ^ set(b.stdout.splitlines())
        print(sorted(diff)[:10])
        sys.exit(1)
print("agree")
'''

CASES = [
    case(["du", "-s", "-a"], stderr=USAGE, status=1),
    case(["du", "-s", "-d", "1"], stderr=USAGE, status=1),
    case(["du", "-d"], stderr=USAGE, status=1),
    case(["du", "-y"], stderr=USAGE, status=1),
    case(["du", "-d", "x", "t"], files=TREE, stderr="du: strtonum x: invalid\n", status=1),
    case(["du", "-d", "-1", "t"], files=TREE, stderr="du: strtonum -1: too small\n", status=1),
    # Which lines: directories after what is below them, the operand last.
    case(["du"], files=TREE, stdout=lines("./t/s/u", "./t/s", "./t", ".")),
    case(["du", "t"], files=TREE, stdout=lines("t/s/u", "t/s", "t")),
    case(["du", "-a", "t"], files=TREE, stdout=Pattern(
        r"(" + "|".join(f"{N}\t{p}\n" for p in ("t/f", "t/s/g", "t/s/u/h", "t/s/u")) + r")+"
        + f"{N}\tt/s\n{N}\tt\n")),
    case(["du", "-s", "t/s", "t"], files=TREE, stdout=lines("t/s", "t")),
    case(["du", "-d", "0", "t"], files=TREE, stdout=lines("t")),
    case(["du", "-d", "1", "t"], files=TREE, stdout=lines("t/s", "t")),
    case(["du", "-d1", "-a", "t"], files=TREE, stdout=Pattern(
        f"({N}\tt/f\n{N}\tt/s\n|{N}\tt/s\n{N}\tt/f\n){N}\tt\n")),
    case(["du", "t/"], files=TREE, stdout=lines("t/s/u", "t/s", "t/")),
    # A file operand gets its line whatever the flags.
    case(["du", "-s", "t/f"], files=TREE, stdout="8\tt/f\n"),
    # One byte in 4096-byte allocation: 8 blocks of 512, 4 of 1024, 4 KiB.
    case(["du", "f"], files={"f": "x"}, stdout="8\tf\n"),
    case(["du", "-k", "f"], files={"f": "x"}, stdout="4\tf\n"),
    case(["du", "-h", "f"], files={"f": "x"}, stdout="4.0K\tf\n"),
    case(["du", "f", "e"], files={"f": "x", "e": ""}, stdout="8\tf\n0\te\n"),
    case(["du", "f"], files={"f": "x"}, env={"BLOCKSIZE": "4096"}, stdout="1\tf\n"),
    case(["du", "f"], files={"f": "x"}, env={"BLOCKSIZE": "3000"}, stdout="2\tf\n"),
    case(["du", "-k", "f"], files={"f": "x"}, env={"BLOCKSIZE": "4096"}, stdout="4\tf\n"),
    case(["du", "-k", "f"], files={"f": "x"}, env={"BLOCKSIZE": "word"}, stdout="",
         stderr="du: strtonum word: invalid\n", status=1),
    case(["du", "f"], files={"f": "x"}, env={"BLOCKSIZE": "0"}, stderr="du: strtonum 0: too small\n",
         status=1),
    case(["du", "f"], files={"f": "x"}, env={"BLOCKSIZE": "9223372036854775808"},
         stderr="du: strtonum 9223372036854775808: too large\n", status=1),
    # Huge block sizes: one block each, and human sizes that saturate instead of wrapping.
    case(["du", "-a", "t"], files={"t/a": "x", "t/b": "y"}, env={"BLOCKSIZE": "9223372036854775807"},
         stdout=Pattern("1\tt/[ab]\n1\tt/[ab]\n3\tt\n")),
    case(["du", "-h", "-a", "t"], files={"t/a": "x", "t/b": "y"},
         env={"BLOCKSIZE": "4611686018427387904"},
         stdout=Pattern("4.0E\tt/[ab]\n4.0E\tt/[ab]\n8.0E\tt\n")),
    # Hard links count at every link; a link is counted itself unless followed.
    case(["sh", "-c", 'echo x > a && ln a b && mkdir d && ln a d/c && "$KOREL_BOX" du -a a b d'],
         binary="/bin/sh", stdout=Pattern(f"8\ta\n8\tb\n8\td/c\n{N}\td\n")),
    case(["du", "-s", "l"], files={"l": {"symlink": "d"}, "d/f": "x"}, stdout="0\tl\n"),
    case(["du", "-s", "-H", "l"], files={"l": {"symlink": "d"}, "d/f": "x"}, stdout=lines("l")),
    case(["du", "-a", "-L", "t"], files={"t/l": {"symlink": "../f"}, "f": "x"},
         stdout=Pattern(f"8\tt/l\n{N}\tt\n")),
    # Through a loop with -L the directory met again is counted and printed once more.
    case(["du", "-L", "t"], files={"t/d/up": {"symlink": ".."}, "t/d/x": "x"},
         stdout=lines("t/d/up", "t/d", "t")),
    case(["du", "t"], files={"t/d/up": {"symlink": ".."}, "t/d/x": "x"}, stdout=lines("t/d", "t")),
    case(["du", "nope", "f"], files={"f": "x"}, stdout="8\tf\n",
         stderr="du: stat nope: No such file or directory\n", status=1),
    # A file system mounted in the tree is left out with -x.
    case(["sh", "-c", 'mkdir -p t/m && echo x > t/f && unshare -m sh -c \'mount -t tmpfs tmpfs t/m &&'
          ' head -c 1000000 /dev/zero > t/m/big && "$KOREL_BOX" du -x t && echo - &&'
          ' "$KOREL_BOX" du -s t\''],
         binary="/bin/sh", stdout=Pattern(f"{N}\tt\n-\n(19[0-9][0-9]|2[0-9]{{3}})\tt\n")),
    # An unreadable subdirectory is reported and the rest still counted and printed.
    case(["du", "t"], files={"t/f": "x", "t/u/x": "y", "t/u": {"dir": True, "mode": 0}}, user=USER,
         stdout=lines("t/u", "t"), stderr="du: open t/u: Permission denied\n", status=1),
    case(["du", "u"], files={"u/x": "y", "u": {"dir": True, "mode": 0}}, user=USER,
         stderr="du: open u: Permission denied\n", status=1),
    case(["du", "f"], files={"f": "x"}, stdout_file="/dev/full",
         stderr=Pattern("du: (ferror|fclose) <stdout>: No space left on device\n"), status=1),
    case(["python3", "-c", ORACLE], binary="/usr/bin/python3", stdout="agree\n", timeout=60),
]
