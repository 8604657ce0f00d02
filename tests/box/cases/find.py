# find: expression parsing, evaluation, the walk and commands.
import sys

from harness import case, Pattern

TREE = {
    "t/a/x.h": "x",
    "t/a/b/y.h": "yy",
    "t/c/z.c": "z" * 2000,
    "t/e": {"dir": True},
}
USAGE = "usage: find [-H | -L] path ... [expression ...]\n"


def chain(top, name, depth, last="x"):
    """Setup that makes top/name/name/... depth levels deep with the file last at the bottom."""
    return ("python3 -c 'import os, sys\n"
            "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)\n"
            "for i in range(int(sys.argv[3])):\n"
            "    os.mkdir(sys.argv[2], dir_fd=fd); n = os.open(sys.argv[2], os.O_RDONLY, dir_fd=fd); os.close(fd); fd = n\n"
            "os.close(os.open(sys.argv[4], os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))' "
            f"{top} {name} {depth} {last}")


# Deep trees are removed by the case itself: they are too deep for the harness's clean-up.
def deep_find(command, expected, depth=20000, name="d", **kw):
    kw.setdefault("timeout", 120)
    return case(["sh", "-c", command + '; s=$?; rm -rf deep; exit $s'], binary="/bin/sh",
                files={"deep": {"dir": True}}, setup=chain("deep", name, depth), stdout=expected, **kw)


def lines(*paths):
    return "".join(p + "\n" for p in paths)


def sorted_find(args, expected, **kw):
    """find's order is the directory's order; compare sorted output."""
    return case(["sh", "-c", '"$KOREL_BOX" find "$@" | LC_ALL=C sort', "sh"] + args,
                binary="/bin/sh", files=kw.pop("files", TREE), stdout=expected, **kw)


CASES = [
    # The implicit -print and the implicit -a.
    sorted_find(["t"], lines("t", "t/a", "t/a/b", "t/a/b/y.h", "t/a/x.h", "t/c", "t/c/z.c", "t/e")),
    sorted_find(["t", "-name", "*.h"], lines("t/a/b/y.h", "t/a/x.h")),
    sorted_find(["t", "-name", "x.h", "-o", "-name", "z.c"], lines("t/a/x.h", "t/c/z.c")),
    sorted_find(["t", "-print", "-name", "nothing"],
                lines("t", "t/a", "t/a/b", "t/a/b/y.h", "t/a/x.h", "t/c", "t/c/z.c", "t/e")),
    sorted_find(["t", "(", "-name", "a", ")", "-print"], lines("t/a")),
    sorted_find(["t", "-name", "a", "(", "-print", ")"], lines("t/a")),
    sorted_find(["t", "!", "-type", "d"], lines("t/a/b/y.h", "t/a/x.h", "t/c/z.c")),
    sorted_find(["t", "!", "!", "-type", "d", "-name", "a"], lines("t/a")),
    sorted_find(["t", "-type", "fx"], lines("t/a/b/y.h", "t/a/x.h", "t/c/z.c")),
    sorted_find(["t", "-type", ""], ""),
    sorted_find(["t", "-path", "t/a/*"], lines("t/a/b", "t/a/b/y.h", "t/a/x.h")),
    sorted_find(["t/", "-name", "b"], lines("t/a/b")),
    sorted_find(["t/", "-name", "t"], lines("t/")),
    sorted_find(["t", "-name", "a", "-prune", "-o", "-print"], lines("t", "t/c", "t/c/z.c", "t/e")),
    # Sizes in 512-byte blocks rounded up, or in bytes with c.
    sorted_find(["t", "-type", "f", "-size", "+2"], lines("t/c/z.c")),
    sorted_find(["t", "-type", "f", "-size", "1"], lines("t/a/b/y.h", "t/a/x.h")),
    sorted_find(["t", "-size", "2c"], lines("t/a/b/y.h")),
    sorted_find(["t", "-size", "-2c", "-type", "f"], lines("t/a/x.h")),
    sorted_find(["t", "-links", "+2", "-type", "d"], lines("t", "t/a")),
    # Sizes beyond 32 bits, on sparse files.
    sorted_find(["t", "-size", "5000000000c"], lines("t/big"), files={"t": {"dir": True}},
                setup="truncate -s 5000000000 t/big && truncate -s 4999999999 t/less"),
    sorted_find(["t", "-size", "+9765624"], lines("t/big"), files={"t": {"dir": True}},
                setup="truncate -s 5000000000 t/big && truncate -s 4999999488 t/less"),
    # -a binds tighter than -o, and ! tighter than -a.
    sorted_find(["t", "-type", "f", "-o", "-name", "q", "-type", "d"],
                lines("t/a/b/y.h", "t/a/x.h", "t/c/z.c")),
    sorted_find(["t", "!", "-type", "d", "-type", "f"], lines("t/a/b/y.h", "t/a/x.h", "t/c/z.c")),
    sorted_find(["t", "-user", "0", "-name", "z.c"], lines("t/c/z.c")),
    sorted_find(["t", "-user", "root", "-name", "z.c"], lines("t/c/z.c")),
    sorted_find(["t", "-group", "0", "-name", "z.c"], lines("t/c/z.c")),
    sorted_find(["t", "-mtime", "0", "-name", "z.c"], lines("t/c/z.c")),
    sorted_find(["t", "-mtime", "+0", "-name", "z.c"], ""),
    sorted_find(["t", "-atime", "-1", "-name", "y.h"], lines("t/a/b/y.h")),
    sorted_find(["t", "-ctime", "0", "-name", "y.h"], lines("t/a/b/y.h")),
    # -nouser and -nogroup: an owner that names no account (root only: chown).
    case(["sh", "-c",
          'if [ "$(id -u)" != 0 ]; then printf "./u\\n./g\\n"; exit; fi; '
          'chown 54321 u && chgrp 54321 g && "$KOREL_BOX" find . -nouser && "$KOREL_BOX" find . -nogroup'],
         binary="/bin/sh", files={"u": "", "g": ""}, stdout="./u\n./g\n"),
    # -perm exact and all-bits, octal and symbolic.
    sorted_find(["t", "-perm", "644"], lines("t/a/b/y.h", "t/a/x.h"),
                files={"t/a/x.h": {"data": "", "mode": 0o644}, "t/a/b/y.h": {"data": "", "mode": 0o644},
                       "t/a/w": {"data": "", "mode": 0o755}, "t/s": {"data": "", "mode": 0o4644}}),
    sorted_find(["t", "-type", "f", "-perm", "-u+x"], lines("t/a/w"),
                files={"t/a/x.h": {"data": "", "mode": 0o644}, "t/a/w": {"data": "", "mode": 0o755}}),
    sorted_find(["t", "-perm", "-4000"], lines("t/s"),
                files={"t/a/x.h": {"data": "", "mode": 0o644}, "t/s": {"data": "", "mode": 0o4644}}),
    sorted_find(["t", "-newer", "t/old"], lines("t", "t/new"),
                files={"t/old": "", "t/new": ""}, setup="touch -d 2001-01-01 t/old"),
    # -depth prints a directory after its contents; -prune does not stop it.
    case(["find", "t", "-depth"], files={"t/d/f": ""}, stdout=lines("t/d/f", "t/d", "t")),
    case(["find", "t", "-depth", "-name", "d", "-prune"], files={"t/d/f": ""}, stdout=lines("t/d")),
    # Links: -H follows operands only, -L everywhere, with loop detection.
    case(["find", "l", "-name", "f"], files={"d/f": "", "l": {"symlink": "d"}}, stdout=""),
    case(["find", "-H", "l", "-name", "f"], files={"d/f": "", "l": {"symlink": "d"}}, stdout="l/f\n"),
    case(["find", "-H", "d", "-name", "f"], files={"d/f": {"symlink": "../e"}, "e/f": ""}, stdout="d/f\n"),
    case(["find", "-L", "d", "-type", "d"], files={"d/f": {"symlink": "../e"}, "e/g": ""},
         stdout="d\nd/f\n"),
    case(["find", "-HL", "l"], files={"d/f": "", "l": {"symlink": "d"}}, stdout="l\nl/f\n"),
    case(["find", "-L", "d", "-name", "nothing"], files={"d/up": {"symlink": ".."}, "x": ""},
         stderr=Pattern(rb"find: loop detected 'd/up/d' is 'd/up'\n|find: loop detected 'd/up' is '.'\n|"
                        rb"find: loop detected 'd/up/d' is 'd'\n"), status=1),
    # -exec and -ok.
    sorted_find(["t", "-exec", "test", "-d", "{}", ";", "-print"], lines("t", "t/a", "t/a/b", "t/c", "t/e")),
    case(["find", "t", "-exec", "false", "{}", "+"], files=TREE, status=1),
    case(["find", "t/a/x.h", "-exec", "echo", "+", ";"], files=TREE, stdout="+\n"),
    case(["find", "t/a/x.h", "-exec", "echo", "x{}y", "{}", ";"], files=TREE, stdout="x{}y t/a/x.h\n"),
    case(["find", "t/a/x.h", "t/c/z.c", "-exec", "echo", "[{}]", "{}", "+"], files=TREE,
         stdout="[{}] t/a/x.h t/c/z.c\n"),
    case(["find", "t/a/x.h", "-exec", "nosuchcommand", "{}", ";"], files=TREE,
         stderr="find: exec nosuchcommand failed: No such file or directory\n"),
    case(["find", "t/a/x.h", "-exec", "nosuchcommand", "{}", "+"], files=TREE,
         stderr="find: exec nosuchcommand failed: No such file or directory\n", status=1),
    case(["find", "t/a/x.h", "t/c/z.c", "-ok", "echo", "{}", ";"], files=TREE, stdin="y\nn\n",
         stdout="t/a/x.h\n", stderr="echo: t/a/x.h ? echo: t/c/z.c ? "),
    case(["find", "t/a/x.h", "t/c/z.c", "-ok", "echo", "{}", ";"], files=TREE, stdin="\nYes\n",
         stdout="t/c/z.c\n", stderr="echo: t/a/x.h ? echo: t/c/z.c ? "),
    case(["find", "t/a/x.h", "t/c/z.c", "-ok", "echo", "{}", ";"], files=TREE, stdin="",
         stderr="echo: t/a/x.h ? echo: t/c/z.c ? "),
    # Errors of the expression.
    case(["find"], stderr="find: must specify a path\n", status=1),
    case(["find", "-name", "x"], stderr="find: must specify a path\n", status=1),
    case(["find", "-q", "."], stderr=USAGE, status=1),
    case(["find", ")"], stdout="", stderr="find: failed to stat ): No such file or directory\n", status=1),
    case(["find", ".", "-a", "-print"], stderr="find: insufficient arguments for operator -a\n", status=1),
    case(["find", ".", "-name", "a", "-name"], stderr="find: no argument for primary -name\n", status=1),
    case(["find", ".", "(", ")"], stderr="find: empty parens\n", status=1),
    case(["find", ".", "(", "-print"], stderr="find: extra (\n", status=1),
    case(["find", ".", "-print", ")"], stderr="find: extra )\n", status=1),
    case(["find", ".", "-type", "q"], stderr="find: invalid type q for -type primary\n", status=1),
    case(["find", ".", "-user", "no-such-user-here"], stderr="find: unknown user 'no-such-user-here'\n",
         status=1),
    case(["find", ".", "-group", "no-such-group"], stderr="find: unknown group 'no-such-group'\n", status=1),
    case(["find", ".", "-size", "+1k"], stderr="find: bad number '1k'\n", status=1),
    case(["find", ".", "-links", ""], stderr="find: bad number ''\n", status=1),
    case(["find", ".", "-newer", "missing"], stderr="find: failed to stat 'missing': No such file or directory\n",
         status=1),
    case(["find", ".", "-exec", "echo", "{}"], stderr="find: no terminating ; or {} + for -exec primary\n",
         status=1),
    case(["find", ".", "-exec", "+"], stderr="find: no terminating ; or {} + for -exec primary\n", status=1),
    case(["find", ".", "-ok", "echo"], stderr="find: no terminating ; for -ok primary\n", status=1),
    # A "{}" that is the command itself is no batch; an empty command is refused.
    case(["find", ".", "-exec", "{}", "+"], stderr="find: no terminating ; or {} + for -exec primary\n",
         status=1),
    case(["find", "f", "-exec", "{}", "+", ";"], files={"f": ""},
         stderr="find: exec f failed: No such file or directory\n"),
    case(["find", ".", "-exec", ";"], stderr="find: no argument for primary -exec\n", status=1),
    case(["find", ".", "-ok", ";", "-print"], stderr="find: no argument for primary -ok\n", status=1),
    case(["find", ".", "-name", "x", "bogus"], stderr="find: paths must precede expression: bogus\n",
         status=1),
    case(["find", ".", "-perm", "u+q"], stderr="find: u+q: invalid mode\n", status=1),
    # A missing operand warns and makes the status 1; the others are still walked.
    case(["find", "missing", "f"], files={"f": ""}, stdout="f\n",
         stderr="find: failed to stat missing: No such file or directory\n", status=1),
    case(["find", "f"], files={"f": ""}, stdout_file="/dev/full",
         stderr=Pattern(rb"find: (ferror <stdout>|puts failed): No space left on device\n"), status=1),
    # A failed write of -print's buffer, at the end or on the way, is -print's failure.
    case(["find", "t"], files=TREE, stdout_file="/dev/full",
         stderr="find: puts failed: No space left on device\n", status=1),
    case(["sh", "-c", '"$KOREL_BOX" find . >/dev/full; echo $?'], binary="/bin/sh",
         setup="mkdir d && cd d && seq -f %0100g 1 3000 | xargs touch", stdout="1\n",
         stderr="find: puts failed: No space left on device\n"),
    # Started with SIGCHLD ignored, commands still report their status.
    case(["python3", "-c", "import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); "
          "os.execv(os.environ['KOREL_BOX'], sys.argv[1:])", "find", "t", "-exec", "false", "{}", ";", "-print"],
         binary=sys.executable, files=TREE),
    case(["python3", "-c", "import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); "
          "os.execv(os.environ['KOREL_BOX'], sys.argv[1:])", "find", "t", "-exec", "false", "{}", "+"],
         binary=sys.executable, files=TREE, status=1),
    # -ok with standard input closed: the closing check names the failed read's error,
    # even after a directory has been read since.
    case(["find", "f", "d", "-ok", "echo", "{}", ";"], files={"f": "", "d/g": ""}, stdin_closed=True,
         stderr="echo: f ? echo: d ? echo: d/g ? find: ferror <stdin>: Bad file descriptor\n", status=1),
    # An unreadable directory, seen by an ordinary user: a warning and status 1.
    case(["find", "d"], files={"d/s/f": "", "d/s": {"dir": True, "mode": 0o000}}, user="korel-test",
         stdout="d\nd/s\n", stderr="find: failed to opendir d/s: Permission denied\n", status=1),
    # A directory swapped for a link between its examination and its opening is not entered.
    case(["find", "t", "-name", "a", "-exec", "sh", "-c", "mv t/a a.moved && ln -s ../o t/a", ";",
          "-o", "-print"], files={"t/a/x": "", "o/secret": ""}, stdout="t\n",
         stderr="find: failed to opendir t/a: Not a directory\n", status=1),
    # -xdev: a mount point below the operand is printed but not entered (root only:
    # the mount is made in a private mount namespace of the test's own).
    case(["sh", "-c",
          'if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then printf "t\\nt/f\\nt/m\\n"; exit; fi; '
          'unshare -m sh -c \'mount -t tmpfs none t/m && : > t/m/inside && "$KOREL_BOX" find t -xdev | LC_ALL=C sort\''],
         binary="/bin/sh", files={"t/m": {"dir": True}, "t/f": ""}, stdout="t\nt/f\nt/m\n"),
    # A tree far deeper than the descriptor limit: no crash, every level reached,
    # and directories given back their descriptors on the way up for -depth.
    # (One tree for three walks: making and removing it is most of the time.)
    deep_find('(ulimit -n 64; "$KOREL_BOX" find deep -name x | wc -c; '
              '"$KOREL_BOX" find deep -depth | head -n 2 | wc -c; "$KOREL_BOX" find deep -depth | tail -n 1; '
              '"$KOREL_BOX" find deep -type d | wc -l)', "40007\n80012\ndeep\n20001\n"),
    deep_find('mkdir top && ln -s ../deep top/l && (ulimit -n 32; "$KOREL_BOX" find -L top -depth | wc -l)',
              "5003\n", depth=5000),
    # Memory grows with the depth, not with depth times the path: 2,000 levels of
    # 200-byte names (400 KB paths) fit well within 64 MB (the old walk needed over 400 MB).
    deep_find('prlimit --as=64000000 "$KOREL_BOX" find deep -name x | wc -c', "402007\n", depth=2000,
              name="n" * 200, sanitized=False),
    # Batches: every name exactly once, several runs, none over the limit.
    case(["sh", "-c",
          '(cd d && seq -f "%0200g" 1 900 | xargs touch); '
          'prlimit --stack=524288 "$KOREL_BOX" find d -type f -exec sh -c \'echo batch >> runs; '
          'for f; do echo "$f"; done\' sh {} + > out && test "$(sort out | uniq | wc -l)" = 900 '
          '&& test "$(wc -l < out)" = 900 && test "$(wc -l < runs)" -ge 2 && echo ok'],
         binary="/bin/sh", files={"d": {"dir": True}}, stdout="ok\n"),
    # Names of every length from 100 to 139 bytes move the batch boundary across
    # the whole range of the last name's cost; no run may fail with E2BIG.
    case(["sh", "-c",
          'for len in $(seq 100 139); do rm -rf d; mkdir d; '
          '(cd d && seq -f "%0${len}g" 1 $((150000 / len)) | xargs touch); '
          'prlimit --stack=524288 "$KOREL_BOX" find d -type f -exec sh -c \'for f; do echo "$f"; done\' sh {} + '
          '> out 2> err || exit 1; test -s err && exit 1; test "$(wc -l < out)" = $((150000 / len)) || exit 1; '
          'done; echo ok'],
         binary="/bin/sh", stdout="ok\n", timeout=120),
]
