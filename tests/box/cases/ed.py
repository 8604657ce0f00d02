# ed: scripted sessions on standard input, one table per group: addresses,
# commands with their defaults and dot, undo and rollback, s, g and v, writing
# files safely, the hang-up file and the signals.
import os

from harness import case, Pattern

USAGE = "usage: ed [-s] [-p] [file]\n"
KILOS = "".join("%06d line\n" % n for n in range(3000))

# A write onto a full file system: the old file stays byte for byte, and the
# buffer stays modified. Runs in a mount namespace of its own.
FULL = r'''
mkdir m && mount -t tmpfs -o size=64k none m && cp f m/f && cp f keep &&
printf 'H\n,t$\n,t$\nw\nq\n' | "$KOREL_BOX" ed -s m/f > out; echo $? >> out;
cmp m/f keep && printf '?\ninput/output error\n?\nwarning: file modified\n1\n' | cmp - out &&
printf 'H\n,t$\n,t$\nW\nQ\n' | "$KOREL_BOX" ed -s m/f > out2; cmp m/f keep &&
printf 'H\n,t$\n,t$\nw m/new\nQ\n' | "$KOREL_BOX" ed -s m/f > out3; test ! -e m/new
'''

# Signals reach ed while it waits for input and between the lines of a long
# command; each waits for ed to be busy or waiting before it signals.
SIGNALS = r'''
import os
os.umask(0o022)
import os, signal, subprocess, sys, time
box = os.environ["KOREL_BOX"]
lines = ["%07d text\n" % n for n in range(400000)]
open("big", "w").write("".join(lines))
def start(env=None):
    """ed on the big file with its first line deleted, waiting for more input."""
    p = subprocess.Popen([box, "ed", "-s", "big"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    p.stdin.write(b"1d\n=\n"); p.stdin.flush()
    assert p.stdout.readline() == b"399999\n"
    return p
def longglobal(p):
    p.stdin.write(b"g/./s/$/x/\n"); p.stdin.flush()
    busy(p)
def readline(p):
    return p.stdout.readline()
def busy(p):
    # Waits until ed has used CPU time since the last look, so it is in the command.
    start = time.monotonic()
    first = None
    while time.monotonic() - start < 20:
        ticks = int(open(f"/proc/{p.pid}/stat").read().rsplit(")", 1)[1].split()[11])
        if first is None:
            first = ticks
        elif ticks > first + 1:
            return
        time.sleep(0.01)
def waitexit(p):
    return p.wait(timeout=30)
# SIGHUP while ed waits on a pipe held open.
p = start()
p.send_signal(signal.SIGHUP)
assert waitexit(p) == 1
st = os.stat("ed.hup")
assert st.st_mode & 0o777 == 0o600, oct(st.st_mode)
assert open("ed.hup").read() == "".join(lines[1:])
os.unlink("ed.hup")
# SIGHUP during a long g: a complete ed.hup.
p = start()
longglobal(p)
p.send_signal(signal.SIGHUP)
assert waitexit(p) == 1
saved = open("ed.hup").read().split("\n")[:-1]
assert len(saved) == 399999
assert all(a in (b[:-1], b[:-1] + "x") for a, b in zip(saved, lines[1:]))
os.unlink("ed.hup")
# SIGINT during a long g: rolled back, and ed goes on.
p = start()
longglobal(p)
p.send_signal(signal.SIGINT)
p.stdin.write(b"=\nw out\nq\n"); p.stdin.close()
assert readline(p) == b"?\n"
assert readline(p) == b"399999\n"
assert waitexit(p) == 1
assert open("out").read() == "".join(lines[1:])
# A planted ed.hup link is not followed; the copy goes to $HOME instead.
os.symlink("target", "ed.hup")
os.mkdir("home")
p = start(dict(os.environ, HOME=os.path.abspath("home")))
p.send_signal(signal.SIGHUP)
assert waitexit(p) == 1
assert not os.path.exists("target") and os.path.islink("ed.hup")
assert open("home/ed.hup").read() == "".join(lines[1:])
print("signals ok")
'''

# G and V on a terminal: each selected line is shown, then a command is read for it.
INTERACTIVE = r'''
import os, sys
sys.path.insert(0, %r)
from tmuxdrive import Pane
box = os.environ["KOREL_BOX"]
def prepare(d):
    open(os.path.join(d, "f"), "w").write("one\ntwo\nthree\nfour\n")
    return {}
p = Pane("ed-global", box + " ed -s f", prepare=prepare)
try:
    p.literal("G/o/"); p.keys("Enter")
    p.wait(lambda lines: lines[1:2] == ["one"])
    p.literal("s/o/0/"); p.keys("Enter")
    p.wait(lambda lines: lines[3:4] == ["two"])
    p.keys("Enter")
    p.wait(lambda lines: lines[5:6] == ["four"])
    p.literal("&"); p.keys("Enter")
    p.literal("V/0/"); p.keys("Enter")
    p.wait(lambda lines: lines[8:9] == ["two"])
    p.literal("d"); p.keys("Enter")
    p.wait(lambda lines: lines[10:11] == ["three"])
    p.keys("Enter")
    p.literal(",p"); p.keys("Enter")
    p.wait(lambda lines: lines[13:17] == ["0ne", "three", "f0ur", ""])
    p.literal("Q"); p.keys("Enter")
    assert p.status() == 0
finally:
    p.close()
print("interactive ok")
''' % os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "zaq")

SIX = "one\ntwo\nthree\nfour\nfive\nsix\n"
ABC = "a\nb\nc\n"


def ed(script, stdout, status=0, text=SIX, args=None, **kw):
    files = kw.pop("files", {})
    files.setdefault("f", text)
    return case(["ed", "-s"] + (args or []) + ["f"], stdin=script, stdout=stdout, status=status,
                files=files, **kw)


CASES = [
    case(["ed", "-x"], stderr=USAGE, status=1),
    case(["ed", "a", "b"], stderr=USAGE, status=1),
    case(["ed", "f"], stdin="q\n", files={"f": ABC}, stdout="6\n"),
    case(["ed", "missing"], stdin="q\n", stdout="?\n", status=1),
    case(["ed"], stdin="a\nx\n.\nw out\nq\n", stdout="2\n", after={"out": "x\n"}),

    # Addresses and their errors.
    ed(",p\n", SIX),
    ed("1,3p\np\n", "one\ntwo\nthree\nthree\n"),
    ed("3,1p\n$+1p\n0p\n", "?\n?\n?\n", status=1),
    ed("2;+1p\n", "two\nthree\n"),
    ed(";p\n", "six\n"),
    ed("1\n\n\n", "one\ntwo\nthree\n"),
    ed("$\n\n", "six\n?\n", status=1),
    ed("-2p\n^p\n3+p\n", "four\nthree\nfour\n"),
    ed("2ka\n1d\n'ap\n'bp\n", "three\n?\n", status=1),
    ed("/f/p\n//p\n?o?p\n/zz/p\n", "four\nfive\nfour\n?\n", status=1),
    ed(",=\n=\n.=\n", "?\n6\n6\n", status=1),
    ed(",=\n", "1\n", text="x\n"),
    ed("H\n9p\n'.p\nh\n", "?\ninvalid address\n?\ninvalid mark character\ninvalid mark character\n", status=1),

    # Commands: default lines, suffixes, dot.
    ed("2a\nnew\n.\n.=\n,p\n", "3\none\ntwo\nnew\nthree\nfour\nfive\nsix\n", text=SIX),
    ed("0a\nfirst\n.\n1p\n", "first\n"),
    ed("0i\nzero\n.\n2i\nI\n.\n,n\n", "1\tzero\n2\tI\n3\tone\n", text="one\n"),
    ed("2,3c\nC\n.\n.=\n,p\n", "2\none\nC\nfour\nfive\nsix\n"),
    ed("2,5d\n.=\n,p\n", "2\none\nsix\n"),
    ed("$d\n.=\n", "5\n"),
    ed("dp\n", "five\n"),
    ed("1dp\n", "two\n"),
    ed("pn\n", "?\n", status=1),
    ed("1,3m5\n.=\n,p\n", "5\nfour\nfive\none\ntwo\nthree\nsix\n"),
    ed("5,6m1\n.=\n,p\n", "3\none\nfive\nsix\ntwo\nthree\nfour\n"),
    ed("2,3m2\n", "?\n", status=1),
    # A block moved back to where it stood changes nothing.
    ed("2,3m1\n.=\n,p\n", "3\n" + SIX),
    ed("g/o/m0\n1m0\n,p\n", "four\ntwo\none\nthree\nfive\nsix\n"),
    ed("2,4t3\n,p\n", "one\ntwo\nthree\ntwo\nthree\nfour\nfour\nfive\nsix\n"),
    ed("1,3t1\n.=\n,p\n", "4\none\none\ntwo\nthree\ntwo\nthree\nfour\nfive\nsix\n"),
    ed("$-1,$j\n.=\n,p\n", "5\none\ntwo\nthree\nfour\nfivesix\n"),
    ed("1,2j\n.=\n,p\n", "2\nonetwo\nthree\nfour\nfive\nsix\n"),
    ed("1,2n\n", "1\tone\n2\ttwo\n"),
    ed("1l\n", "a\\tb\\$\\\\\\x1$\n", text="a\tb$\\\x01\n"),
    ed("1z\n", "one\ntwo\nthree\nfour\nfive\n"),
    ed("2z2\n.=\n", "two\nthree\n4\n"),
    ed("$z\n", "?\n", status=1),
    ed("f\nf other\nf\n", "f\nother\n"),
    ed("!echo %\n!!\n", "echo f\nf\necho f\nf\n"),
    ed("P\nQ\n", "*"),
    ed("x\n", "?\n", status=1),
    ed("H\nx\n", "?\nunknown command\n", status=1),
    case(["ed", "f"], stdin="1d\nq\nq\n", files={"f": ABC}, stdout="6\n?\n", status=1),
    case(["ed", "-p", ">", "f"], stdin="1p\nQ\n", files={"f": ABC}, stdout="6\n>a\n>"),
    case(["ed", "f"], stdin="r f\n,p\nQ\n", files={"f": ABC}, stdout="6\n6\na\nb\nc\na\nb\nc\n"),
    ed("e g\n,p\n", "b\n", files={"g": "b\n"}),
    ed("1d\ne g\ne g\n,p\n", "?\nb\n", status=1, files={"g": "b\n"}),

    # Undo, and rollback of failing commands.
    ed(",d\n.=\nu\n.=\n,p\n", "0\n6\n" + SIX),
    ed("u\n", "?\n", status=1),
    ed("2d\nu\nu\n", "?\n", status=1),
    ed("2d\nu\n,p\n", SIX),
    ed("1,2m3\nu\n,p\n", SIX),
    ed("1,2t0\nu\n,p\n", SIX),
    ed("g/o/d\nu\n,p\n", SIX),
    # A global command that fails part way leaves the buffer as it was.
    ed("g/o/.+2d\n,p\n", "?\n" + SIX, status=1),
    ed("H\n1d\ns/zz/q/\n,p\n", "two\nthree\nfour\nfive\nsix\n"),

    # s: occurrences, &, \N, %, empty matches, anchors.
    ed("s/a/b/\np\n", "bab\n", text="aab\n"),
    ed("s/a/b/g\np\n", "bbb\n", text="aab\n"),
    ed("s/a/X/3\np\n", "aaXa\n", text="aaaa\n"),
    ed("s/a/b\n", "bab\n", text="aab\n"),
    ed("s/x/&&/\np\n", "axxb\n", text="axb\n"),
    ed("s/\\(a\\)\\(b\\)/\\2\\1/\np\n", "ba\n", text="ab\n"),
    ed("s/a/Q/\ns/b/%/\np\n", "QQ\n", text="ab\n"),
    ed("s/a/%/\n", "?\n", status=1, text="a\n"),
    ed("s/a/b/pg\n", "?\n", status=1, text="a\n"),
    ed("s/x*/-/g\np\n", "-a-b-\n", text="ab\n"),
    ed("s/^a/b/g\np\n", "baa\n", text="aaa\n"),
    ed("s/a$/b/g\np\n", "aab\n", text="aaa\n"),
    ed("s/[^ ]/X/g\np\n", "XX X\n", text="ab c\n"),
    ed("s/a$b/X/g\np\n", "XX\n", text="a$ba$b\n"),
    ed("g/^a/s//Y/g\np\n", "Yaa\n", text="aaa\n"),
    ed("s/\\(^a\\)/Y/g\np\n", "Yaa\n", text="aaa\n"),
    ed("s/a/b/\np\n", "xyz\n", text="xyz\n"),
    ed("1s/o/0/\n", "", text="one\n"),
    ed(",s/e/E/g\n.=\n,p\n", "5\nonE\ntwo\nthrEE\nfour\nfivE\nsix\n"),
    ed("s/\\//X/\np\n", "aXb\n", text="a/b\n"),
    ed("s|[|]|X|\np\n", "aXb\n", text="a|b\n"),

    # g, v, and the interactive G and V.
    ed("g/o/d\n,p\n", "three\nfive\nsix\n"),
    ed("v/o/d\n,p\n", "one\ntwo\nfour\n"),
    ed("g/i/\n", "five\nsix\n"),
    ed("g/e/s/e/E/\n,p\n", "onE\ntwo\nthrEe\nfour\nfivE\nsix\n"),
    ed("g/o/m0\n,p\n", "four\ntwo\none\nthree\nfive\nsix\n"),
    ed("g/^/m0\n,p\n", "six\nfive\nfour\nthree\ntwo\none\n"),
    ed("g/t/t.\n,p\n", "one\ntwo\ntwo\nthree\nthree\nfour\nfive\nsix\n"),
    ed("g/x/g/y/d\n", "?\n", status=1),
    ed("G/t/\np\n\n", "two\ntwo\nthree\n"),
    ed("V/e/\nd\n\nd\n,p\n", "two\nfour\nsix\none\nthree\nfour\nfive\n"),
    ed("g/zz/d\n", ""),
    case(["python3", "-c", INTERACTIVE], binary="/usr/bin/python3", stdout="interactive ok\n", timeout=60),
    ed("1,2g/./d\n,p\n", "three\nfour\nfive\nsix\n"),
    ed("/x/\n", "?\n", status=1, text=""),

    # A NUL byte in a line survives p, l, s, w and r.
    case(["ed", "-s", "f"], stdin="p\nl\ns/b/c/\np\nw g\nr g\nw h\nq\n", files={"f": b"a\0b\n"},
         stdout=b"a\0b\na\\x0b$\na\0c\n", after={"g": b"a\0c\n", "h": b"a\0c\na\0c\n"}),
    # A line longer than a cache block reads back whole.
    ed("1p\n", "x" * 10000 + "\n", text="x" * 10000 + "\n"),
    ed("1d\n.=\n", "?\n0\n", status=1, text=""),
    # & repeats the previous command.
    ed("2p\n&\n", "two\ntwo\n"),
    ed("&\n", "?\n", status=1),

    # The z rule: the last line is never written by z.
    ed("5z\n", "five\n"),

    # Writing: the modified flag, the remembered name, an empty buffer, a full disk.
    ed("1d\n1,2w part\nq\nq\n", "?\n", status=1, after={"part": "two\nthree\n", "f": SIX}),
    ed("1d\nw copy\nw\nq\n", "", after={"copy": SIX[4:], "f": SIX[4:]}),
    ed(",d\nw\nq\n", "", after={"f": ""}),
    case(["ed", "f"], stdin=",d\nw\nq\n", files={"f": ABC}, stdout="6\n0\n", after={"f": ""}),
    # The file is written in place: links, owner and mode stay.
    case(["ed", "-s", "l"], stdin="1d\nw\nq\n", files={"f": ABC, "l": {"symlink": "f"}},
         after={"f": "b\nc\n", "hard": "b\nc\n"}, check="test -L l", setup="ln f hard"),
    ed("1d\nw\nq\n", "", setup="chmod 640 f", check="test $(stat -c %a f) = 640"),
    ed("1d\nW\nq\n", "", after={"f": SIX + SIX[4:]}),
    case(["unshare", "-m", "sh", "-c", FULL], binary="/usr/bin/unshare", files={"f": KILOS}),
    # ed's output and a shell command's keep their order through a pipe.
    case(["sh", "-c", "printf '1p\\n!echo mid\\n2p\\nQ\\n' | \"$KOREL_BOX\" ed -s f | cat"],
         binary="/bin/sh", files={"f": ABC}, stdout="a\nmid\nb\n"),
    # Signals, and the hang-up file's mode and refusal of a planted link.
    case(["python3", "-c", SIGNALS], binary="/usr/bin/python3", stdout="signals ok\n", timeout=120),
]
