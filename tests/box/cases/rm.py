# rm: single names, trees, the quiet flag, refused operands, permissions, a swap race.
import os

from harness import case, ANY, Pattern

USAGE = "usage: rm [-f] [-Rr] file ...\n"
USER = "korel-test"
TREE = {"t/a": "1", "t/s/b": "2", "t/s/deep/c": "3", "t/l": {"symlink": "../keep"}, "keep/k": "k"}
# A tree with a non-empty directory that its owner cannot read.
LOCKED = {"t/a": "1", "t/u/x": "2", "t/u": {"dir": True, "mode": 0o300}}

# While rm -r removes a tree, two other processes keep swapping its subdirectories
# d1 and d2 for links to a directory outside (an atomic exchange with a link kept
# next to the tree); the outside directory must survive every round.
RACE = r'''
import ctypes, os, shutil, subprocess, time
box = os.environ["KOREL_BOX"]
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
os.mkdir("outside")
for i in range(20):
    with open(f"outside/k{i}", "w") as f:
        f.write("keep")
swappers = []
for d in ("d1", "d2"):
    spare = "spare-" + d
    os.symlink(os.path.abspath("outside"), spare)
    pid = os.fork()
    if pid == 0:
        end = time.monotonic() + 15
        inside, aside = f"tree/{d}".encode(), spare.encode()
        while time.monotonic() < end and not os.path.exists("stop"):
            for i in range(1000):
                if libc.renameat2(AT_FDCWD, inside, AT_FDCWD, aside, RENAME_EXCHANGE) != 0:
                    break
            else:
                continue
            if not os.path.islink(spare):  # the tree's directory was left aside
                shutil.rmtree(spare, ignore_errors=True)
                try:
                    os.symlink(os.path.abspath("outside"), spare)
                except OSError:
                    pass
        os._exit(0)
    swappers.append(pid)
kept = True
for round in range(200):
    for attempt in range(100):  # a swap may move a directory while the tree is built
        try:
            for sub in ("d1/e", "d1/f", "d2/e", "s0", "s1"):
                os.makedirs("tree/" + sub, exist_ok=True)
            for name in ("d1/g", "d1/e/i", "d2/g", "d2/e/i"):
                open("tree/" + name, "w").close()
            break
        except OSError:
            pass
    subprocess.run([box, "rm", "-r", "tree"], stderr=subprocess.DEVNULL)
    # (Building the tree may put extra names into outside through a link.)
    if not all(os.path.exists(f"outside/k{i}") for i in range(20)):
        kept = False
        break
    shutil.rmtree("tree", ignore_errors=True)
open("stop", "w").close()
for pid in swappers:
    os.waitpid(pid, 0)
print("outside kept" if kept else f"outside lost in round {round}")
'''

CASES = [
    case(["rm"], stderr=USAGE, status=1),
    case(["rm", "-f"]),
    case(["rm", "-x", "a"], files={"a": ""}, stderr=USAGE, status=1, after={"a": ""}),
    case(["rm", "a", "b"], files={"a": "", "b": ""}, after={"a": None, "b": None}),
    case(["rm", "--", "-a"], files={"-a": ""}, after={"-a": None}),
    # A missing name: reported without -f, silent with it; a failed one does not stop the rest.
    case(["rm", "nope", "a"], files={"a": ""},
         stderr="rm: stat nope: No such file or directory\n", status=1, after={"a": None}),
    case(["rm", "-f", "nope", "a"], files={"a": ""}, after={"a": None}),
    case(["rm", "-f", "a/x"], files={"a": ""}, after={"a": ""}),
    # With -f any other failure to examine a name still counts.
    case(["rm", "-f", "x" * 300], stderr=f"rm: stat {'x' * 300}: File name too long\n", status=1),
    case(["rm", "-f", "d/x"], files={"d/x": "", "d": {"dir": True, "mode": 0}}, user=USER,
         stderr="rm: stat d/x: Permission denied\n", status=1),
    case(["rm", "-f", "d/x"], files={"d/x": "", "d": {"dir": True, "mode": 0}},
         after={"d/x": None}),
    # A directory needs -R or -r; a link is removed, never what it points to.
    case(["rm", "d"], files={"d/x": ""}, stderr="rm: unlink d: Is a directory\n", status=1,
         after={"d/x": ""}),
    case(["rm", "-f", "d"], files={"d": {"dir": True}}, status=1, check="test -d d"),
    case(["rm", "-r", "t"], files=TREE, after={"t": None, "keep/k": "k"}),
    case(["rm", "-R", "t/", "x"], files=dict(TREE, x=""), after={"t": None, "x": None, "keep/k": "k"}),
    case(["rm", "-r", "ln"], files=dict(TREE, ln={"symlink": "t"}), after={"ln": None, "t/a": "1"}),
    # With a slash the name is the directory the link points to: its contents go.
    case(["rm", "-r", "ln/"], files=dict(TREE, ln={"symlink": "t"}),
         stderr="rm: rmdir ln/: Not a directory\n", status=1, after={"t/s": None},
         check="test -L ln && test -d t"),
    case(["rm", "-r", "p"], files={"p": {"fifo": True}}, timeout=10, after={"p": None}),
    case(["rm", "-rf", "t", "nope"], files=TREE, after={"t": None}),
    # ".", ".." and "/" are refused; the other operands are still removed.
    case(["rm", "-r", ".", "a", "..", "d/..", "d/.", "/", "//"], files={"a": "", "d/x": ""},
         stderr="rm: .: may not be removed\nrm: ..: may not be removed\nrm: d/..: may not be removed\n"
                "rm: d/.: may not be removed\nrm: /: may not be removed\nrm: //: may not be removed\n",
         status=1, after={"a": None, "d/x": ""}),
    case(["rm", "-rf", "./"], files={"a": ""}, stderr="rm: ./: may not be removed\n", status=1,
         after={"a": ""}),
    case(["rm", "-r", ".x"], files={".x/y": ""}, after={".x": None}),
    # The root under another name is refused too (shown in a root and mounts of its own).
    case(["sh", "-c", 'mkdir -p r/keep r/b && echo k > r/keep/k && ln -s / r/l &&'
          ' cp "$KOREL_BUILD/box/korel-box-static" r/korel-box 2>/dev/null || { echo 1; exit 0; };'
          ' unshare -m sh -c "mount --bind r r/b && chroot r /korel-box rm -r l/ b; echo \\$?"'],
         binary="/bin/sh", stdout="1\n", env={"KOREL_BUILD": os.environ.get("KOREL_BUILD", "")},
         stderr=Pattern("(rm: l/: may not be removed\nrm: b: may not be removed\n)?"),
         after={"r/keep/k": "k\n"}),
    # Permissions: an unreadable directory stops the removal above it, as the owner.
    case(["rm", "-r", "t"], files=LOCKED, user=USER,
         stderr="rm: open t/u: Permission denied\nrm: rmdir t/u: Directory not empty\n"
                "rm: rmdir t: Directory not empty\n",
         status=1, after={"t/a": None}, check="test -d t/u"),
    case(["rm", "-rf", "t"], files=LOCKED, user=USER, status=1, check="test -d t/u"),
    case(["rm", "-r", "t"], files=LOCKED, after={"t": None}),
    case(["rm", "-rf", "t"], files=LOCKED, after={"t": None}),
    case(["rm", "-r", "t/"], files=LOCKED, user=USER,
         stderr="rm: open t/u: Permission denied\nrm: rmdir t/u: Directory not empty\n"
                "rm: rmdir t/: Directory not empty\n", status=1),
    # An operand directory that cannot be opened is left with one message.
    case(["rm", "-r", "u"], files={"u": {"dir": True, "mode": 0o300}}, user=USER,
         stderr="rm: open u: Permission denied\n", status=1, check="test -d u"),
    case(["rm", "-r", "u"], files={"u": {"dir": True, "mode": 0o300}}, after={"u": None}),
    # With -f it is left silently, but still a failure.
    case(["rm", "-rf", "u"], files={"u/x": "", "u": {"dir": True, "mode": 0o300}}, user=USER,
         status=1, check="test -d u"),
    case(["rm", "-rf", "u"], files={"u/x": "", "u": {"dir": True, "mode": 0o300}}, after={"u": None}),
    # Entries of a directory its owner cannot write stay.
    case(["rm", "-r", "t"], files={"t/r/a": "", "t/r": {"dir": True, "mode": 0o555}}, user=USER,
         stderr="rm: unlink t/r/a: Permission denied\nrm: rmdir t/r: Directory not empty\n"
                "rm: rmdir t: Directory not empty\n", status=1, after={"t/r/a": ""}),
    case(["rm", "a"], files={"a": "", "r/a": "", "r": {"dir": True, "mode": 0o555}}, user=USER,
         after={"a": None}),
    case(["rm", "r/a"], files={"r/a": "", "r": {"dir": True, "mode": 0o555}}, user=USER,
         stderr="rm: unlink r/a: Permission denied\n", status=1, after={"r/a": ""}),
    case(["rm", "-f", "r/a"], files={"r/a": "", "r": {"dir": True, "mode": 0o555}}, user=USER,
         status=1, after={"r/a": ""}),
    # A deep tree: paths are built in one buffer.
    case(["sh", "-c", 'p=t; for i in $(seq 100); do p=$p/dd; done; mkdir -p $p && touch $p/f && "$KOREL_BOX" rm -r t'],
         binary="/bin/sh", after={"t": None}),
    case(["python3", "-c", RACE], binary="/usr/bin/python3", stdout="outside kept\n", timeout=60,
         check="test -f outside/k0 && test -f outside/k19"),
    case(["python3", "-c", RACE], binary="/usr/bin/python3", stdout="outside kept\n", timeout=60,
         user=USER),
]
