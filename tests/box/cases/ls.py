# ls: operands and headers, sorting, the long format against stat(1), recursion
# and its loops, hidden names, and names that must not drive a terminal.
from harness import case, ANY, Pattern

USER = "korel-test"
USAGE = "usage: ls [-1AacdFfHhiLlnpqRrtUu] [file ...]\n"
PY = "/usr/bin/python3"


def sh(script, **kw):
    return case(["sh", "-c", script], binary="/bin/sh", **kw)


def py(script, **kw):
    return case(["python3", "-c", script], binary=PY, **kw)


L = '"$KOREL_BOX" ls'
TREE = {"d/b": "", "d/a": "", "d/.h": "", "f": "", "g": ""}

# Every long-format field of a few files against stat(1): mode string with
# s, S, t and T, links, owner and group (cut to 8), size or major and minor.
LONGFIELDS = r'''
import os, subprocess
box = os.environ["KOREL_BOX"]
os.mkdir("t")
for name, mode in [("suid", 0o4755), ("suidS", 0o4644), ("sgid", 0o2755), ("sgidS", 0o2644),
                   ("sticky", 0o1777), ("stickyT", 0o1776), ("plain", 0o640)]:
    open("t/" + name, "w").write("x" * len(name))
    os.chmod("t/" + name, mode)
os.link("t/plain", "t/hard")
os.mkdir("t/dir")
if os.getuid() == 0:
    os.mknod("t/blk", 0o600 | 0o060000, os.makedev(8, 17))
    os.mknod("t/chr", 0o600 | 0o020000, os.makedev(4095, 1048575))
    os.chown("t/plain", 1001, 1001)
out = subprocess.run([box, "ls", "-l", "t"], capture_output=True, text=True).stdout.splitlines()
bad = []
for line in out:
    name = line.split()[-1]
    st = subprocess.run(["stat", "-c", "%A %h %U %G %s %t %T", "t/" + name], capture_output=True,
                        text=True).stdout.split()
    mode, links, user, group, size, major, minor = st
    if mode[0] in "bc":
        size = "%4u, %4u" % (int(major, 16), int(minor, 16))
    else:
        size = "%10s" % size
    want = "%s %4s %-8.8s %-8.8s %s " % (mode, links, user, group, size)
    if not line.startswith(want):
        bad.append((line, want))
print(len(out), bad)
'''

# ls on a terminal (a tmux pane of its own): names with escape sequences, a raw
# CSI byte, a C1 control in UTF-8, bytes that are not UTF-8 and a link target
# with escapes all show as "?"; the same listing to a pipe is byte-exact.
NAMES = [b"esc\x1b]2;owned\x07", b"csi\x9b7m", "c1\u009bx".encode(), b"bad\xff", "caf\u00e9".encode()]
TTY = r'''
import os, pty, re, subprocess, sys, time
box = os.environ["KOREL_BOX"]
names = %r
os.mkdir(b"t")
for n in names:
    open(b"t/" + n, "w").close()
os.symlink(b"\x1b[31mred", b"t/link")
# The bytes a terminal receives.
pid, fd = pty.fork()
if pid == 0:
    os.execv(box, [box, "ls", "-l", "t"])
raw = b""
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    raw += chunk
os.waitpid(pid, 0)
print("no controls" if b"\x1b" not in raw and b"\x9b" not in raw and b"\xc2\x9b" not in raw else repr(raw))
names_shown = [re.sub(rb"^.* \d\d:\d\d ", b"", line) for line in raw.split(b"\r\n") if line]
print(b"|".join(names_shown).decode())
# The same on a tmux screen: what the user sees, and no title set by a name.
sock = "korel-ls-%%d" %% os.getpid()
tmux = ["tmux", "-L", sock, "-f", "/dev/null"]
subprocess.run(tmux + ["new-session", "-d", "-x", "100", "-y", "20",
                       "sh -c '\"$0\" ls t; echo listed; sleep 30' " + box], check=True,
               env=dict(os.environ, TERM="xterm"))
try:
    screen = ""
    end = time.monotonic() + 10
    while time.monotonic() < end and "listed" not in screen:
        screen = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout
        time.sleep(0.05)
    title = subprocess.run(tmux + ["display-message", "-p", "#{pane_title}"], capture_output=True,
                           text=True).stdout
    print(screen.split("listed")[0].strip().replace("\n", "|"), "owned" in title)
finally:
    subprocess.run(tmux + ["kill-server"], capture_output=True)
piped = subprocess.run([box, "ls", "t"], capture_output=True).stdout
print("piped exact" if piped == b"".join(n + b"\n" for n in sorted(names + [b"link"])) else repr(piped))
piped = subprocess.run([box, "ls", "-q", "t"], capture_output=True).stdout
print(repr(piped))
''' % (NAMES,)

CASES = [
    case(["ls", "-x"], stderr=USAGE, status=1),
    # No operand: the working directory without a header; -d alone prints ".".
    case(["ls"], files=TREE, stdout="d\nf\ng\n"),
    case(["ls", "-d"], files=TREE, stdout=".\n"),
    case(["ls", "-a", "d"], files=TREE, stdout=".\n..\n.h\na\nb\n"),
    case(["ls", "-A", "d"], files=TREE, stdout=".h\na\nb\n"),
    case(["ls", "-aA", "d"], files=TREE, stdout=".h\na\nb\n"),
    # Files first, then a blank line and each directory under its header.
    case(["ls", "g", "d", "f"], files=TREE, stdout="f\ng\n\nd:\na\nb\n"),
    case(["ls", "d", "e"], files={**TREE, "e/x": ""}, stdout="d:\na\nb\n\ne:\nx\n"),
    case(["ls", "g", "f"], files=TREE, stdout="f\ng\n"),
    # A missing operand ends the run before anything is printed.
    case(["ls", "f", "nope", "d"], files=TREE, stderr="ls: lstat nope: No such file or directory\n",
         status=1),
    case(["ls", "-r", "f", "g"], files=TREE, stdout="g\nf\n"),
    # The 180-day cut: the year after two blanks; a future time shows hours and minutes.
    sh(f'touch -d "2001-02-03 04:05" old && touch -d "2100-12-31 23:59" new && {L} -l old new',
       env={"TZ": "UTC"},
       stdout=Pattern(r"-\S+ +1 \S+ +\S+ +0 Dec 31 23:59 new\n-\S+ +1 \S+ +\S+ +0 Feb 03  2001 old\n")),
    # Sorting: -t newest first, -S largest first (sparse 5 GiB and 1 GiB), the last of them wins.
    sh(f'truncate -s 5G five && truncate -s 1G one && echo 0123456789 > ten && {L} -S && {L} -tS && '
       f'{L} -Sr', stdout="five\none\nten\nfive\none\nten\nten\none\nfive\n"),
    sh(f'touch -d 2001-01-01 a && touch -d 2002-01-01 b && touch -d 2000-01-01 c && {L} -t && {L} -St && '
       f'{L} -c -u -l a | grep -c 2001', stdout="b\na\nc\nb\na\nc\n1\n"),
    # A link to a directory: listed through without -l and -F, shown itself with them.
    case(["ls", "l"], files={"d/x": "", "l": {"symlink": "d"}}, stdout="x\n"),
    case(["ls", "-F", "l"], files={"d/x": "", "l": {"symlink": "d"}}, stdout="l@\n"),
    case(["ls", "-lF", "l"], files={"d/x": "", "l": {"symlink": "d"}},
         stdout=Pattern(r"lrwxrwxrwx +1 \S+ +\S+ +1 .{12} l@ -> d/\n")),
    case(["ls", "-l", "l"], files={"d/x": "", "l": {"symlink": "d"}},
         stdout=Pattern(r"lrwxrwxrwx +1 \S+ +\S+ +1 .{12} l -> d\n")),
    case(["ls", "-lL", "l"], files={"d/x": "", "l": {"symlink": "d"}},
         stdout=Pattern(r"-rw\S+ +1 \S+ +\S+ +0 .{12} x\n")),
    case(["ls", "-dL", "-F", "l"], files={"d/x": "", "l": {"symlink": "d"}}, stdout="l/\n"),
    case(["ls", "-F"], files={"d/x": "", "e": {"data": "", "mode": 0o755}, "p": {"fifo": True},
                              "l": {"symlink": "d"}},
         stdout="d/\ne*\nl@\np|\n"),
    case(["ls", "-p"], files={"d/x": "", "e": {"data": "", "mode": 0o755}}, stdout="d/\ne\n"),
    # A link target longer than 1023 bytes is shown whole.
    sh(f'ln -s {"x/" * 700}end l && {L} -l l | sed "s/.* -> //"', stdout="x/" * 700 + "end\n"),
    # -R: headers, a blank line between listings; a link to an ancestor is not
    # followed, except with -L, where it is "Already visited".
    case(["ls", "-R", "d"], files={"d/s/x": "", "d/a": "", "d/s/up": {"symlink": ".."}},
         stdout="a\ns\n\nd/s:\nup\nx\n"),
    case(["ls", "-RL", "d"], files={"d/s/x": "", "d/a": "", "d/s/up": {"symlink": ".."}},
         stdout="a\ns\n\nd/s:\nup\nx\n", stderr="ls: d/s/up: Already visited\n", status=1),
    # An unreadable subdirectory: the warning after its blank line, no header, status 1.
    case(["ls", "-R", "d"], files={"d/a": "", "d/u/x": "", "d/u": {"dir": True, "mode": 0o300}},
         user=USER, stdout="a\nu\n\n", stderr="ls: opendir d/u: Permission denied\n", status=1),
    # -1 and -q replace unprintable characters; -f lists every name in directory order.
    case(["ls", "-1"], files={"a\tb": "", "c\x01": ""}, stdout="a?b\nc?\n"),
    case(["ls", "-q"], files={"a\tb": ""}, stdout="a?b\n"),
    case(["ls"], files={"a\tb": "", "caf\xe9": ""}, stdout="a\tb\ncaf\xe9\n"),
    sh(f'{L} -f | sort | tr "\\n" " "; {L} -fA | sort | tr "\\n" " "', files=TREE,
       stdout=". .. d f g d f g "),
    sh(f'{L} -f d | sort | tr "\\n" " "', files=TREE, stdout=". .. .h a b "),
    # Inode numbers, numeric owners, owner names cut to eight characters, human sizes.
    sh(f'{L} -i f | sed "s/^[0-9]* //" && test "$({L} -i f | cut -d" " -f1)" = "$(stat -c %i f)"',
       files=TREE, stdout="f\n"),
    sh(f'chown 1001:1001 f && {L} -l f && {L} -n f', files={"f": "12345"}, env={"TZ": "UTC"},
       stdout=Pattern(r"-rw-r--r-- +1 korel-te korel-te +5 .{12} f\n-rw-r--r-- +1 1001     1001     +5 .{12} f\n")),
    sh(f'chown 4000000:4000001 f && {L} -l f', files={"f": ""},
       stdout=Pattern(r"-rw-r--r-- +1 4000000  4000001  +0 .{12} f\n")),
    sh(f'truncate -s 1536 k && truncate -s 3G g && truncate -s 1023 b && {L} -lh k g b | awk "{{print \\$5}}"',
       stdout="1023\n3.0G\n1.5K\n"),
    # Devices show major and minor.
    sh(f'mknod b b 8 17 && mknod c c 4095 1048575 && {L} -l b c',
       stdout=Pattern(r"brw-r--r-- +1 root +root +8, +17 .{12} b\ncrw-r--r-- +1 root +root +4095, 1048575 .{12} c\n")),
    py(LONGFIELDS, stdout="11 []\n"),
    py(LONGFIELDS, stdout="9 []\n", user=USER),
    # A write error at the end is reported by the closing check.
    case(["ls", "d"], files=TREE, stdout_file="/dev/full", stderr=Pattern(r"ls: .*No space left on device\n"),
         status=1),
    py(TTY, stdout="no controls\n"
                   "bad?|c1?x|caf\u00e9|csi?7m|esc?]2;owned?|link -> ?[31mred\n"
                   "bad?|c1?x|caf\u00e9|csi?7m|esc?]2;owned?|link False\n"
                   "piped exact\n"
                   "b'bad\\xff\\nc1?x\\ncaf\\xc3\\xa9\\ncsi\\x9b7m\\nesc?]2;owned?\\nlink\\n'\n",
       timeout=30),
]
