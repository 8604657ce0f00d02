# chmod: the hand-made option scan, modes under a known umask, the link matrix,
# search permission granted before a descent, refusals as an ordinary user, a swap race.
import os

from harness import case
from linkmatrix import matrixcase

USAGE = "usage: chmod [-R] mode file ...\n"
USER = "korel-test"
RACE = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "chown.py")).read()
RACE = RACE[RACE.index("RACE = r'''") + 11:]
RACE = RACE[:RACE.index("'''")]

# Runs a command where the kernel lacks fchmodat2 (a seccomp filter makes it ENOSYS).
NOSYS = r'''
import ctypes, os, struct, sys
filters = [(0x20, 0, 0, 0),                      # load the system call number
           (0x15, 0, 1, 452),                    # fchmodat2?
           (0x06, 0, 0, 0x00050000 | 38),        # fail with ENOSYS
           (0x06, 0, 0, 0x7fff0000)]             # allow the rest
code = b"".join(struct.pack("HBBI", *f) for f in filters)
buffer = ctypes.create_string_buffer(code)
program = struct.pack("HxxxxxxQ", len(filters), ctypes.addressof(buffer))
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(38, 1, 0, 0, 0) != 0 or libc.prctl(22, 2, ctypes.c_char_p(program), 0, 0) != 0:
    sys.exit("seccomp: " + os.strerror(ctypes.get_errno()))
os.execv(sys.argv[1], sys.argv[1:])
'''


def mode(words, before, after, status=0, stderr="", kind="f"):
    """chmod under umask 022 on f (a file, or a directory with kind "d") of mode before."""
    make = ": > f" if kind == "f" else "mkdir f"
    return case(["sh", "-c", f'umask 022; {make} && chmod {before} f && "$KOREL_BOX" chmod {words} f;'
                 ' echo "$? $(stat -c %a f)"'],
                binary="/bin/sh", stdout=f"{status} {after}\n", stderr=stderr,
                name=f"chmod {words} on {kind} {before}")


CASES = [
    case(["chmod"], stderr=USAGE, status=1),
    case(["chmod", "755"], stderr=USAGE, status=1),
    case(["chmod", "-R", "755"], stderr=USAGE, status=1),
    # Words that begin with "-": modes, the option, or the usage line.
    mode("-x", "755", "644"),
    mode("-rw", "666", "22"),
    mode("-X", "755", "644", kind="d"),
    mode("-X", "644", "644"),
    mode("-w", "666", "466"),  # the umask keeps the group and others' write
    mode("-- 700", "644", "700"),
    mode("-- -x", "755", "644"),
    mode("-R 700", "644", "700"),
    mode("-RR 700", "644", "700"),
    mode("-Rx", "755", "755", status=1, stderr=USAGE),
    mode("-Rw", "755", "755", status=1, stderr=USAGE),
    mode("-g", "755", "755", status=1, stderr=USAGE),
    mode("-xR", "755", "755", status=1, stderr="chmod: -xR: invalid mode\n"),
    mode("- 700", "644", "644", status=1, stderr=USAGE),
    # Symbolic clauses apply to each file's own mode.
    mode("u=rwx,g=rx,o=", "644", "750"),
    mode("go-w", "666", "644"),
    mode("+x", "644", "755"),
    mode("a+s", "755", "6755"),
    mode("g+s", "755", "2755", kind="d"),
    mode("4755", "644", "4755"),
    mode("0", "644", "0"),
    mode("''", "644", "644", status=1, stderr="chmod: : invalid mode\n"),
    mode("a+q", "644", "644", status=1, stderr="chmod: a+q: invalid mode\n"),
    mode("8", "644", "644", status=1, stderr="chmod: 8: invalid mode\n"),
    mode("17777", "644", "644", status=1, stderr="chmod: 17777: invalid mode\n"),
    case(["chmod", "700", "nope", "f"], files={"f": ""}, status=1,
         stderr="chmod: stat nope: No such file or directory\n", check='[ "$(stat -c %a f)" = 700 ]'),
    # Links: an operand link is followed; links below an operand are left alone.
    matrixcase("chmod 700 op", "%a", 700, "t"),
    matrixcase("chmod -R 700 op", "%a", 700, "t t/x t/s t/s/y"),
    matrixcase("chmod -R 700 t", "%a", 700, "t t/x t/s t/s/y"),
    matrixcase("chmod -R go-r t", "%a", 711, "t t/s"),
    matrixcase("chmod 700 t/lf", "%a", 700, "out/f"),
    matrixcase("chmod -R 700 t/ld", "%a", 700, "out/d out/d/k"),
    # Without fchmodat2 the C library's way gives the same result.
    matrixcase("chmod -R 700 op", "%a", 700, "t t/x t/s t/s/y", prefix="python3 nosys.py ",
               files={"nosys.py": NOSYS}, name="chmod -R 700 op without fchmodat2"),
    case(["sh", "-c", 'ln -s f l && python3 nosys.py "$KOREL_BOX" chmod 600 l && stat -c %a f'],
         binary="/bin/sh", files={"nosys.py": NOSYS, "f": ""}, stdout="600\n"),
    # As an ordinary user: a tree of mode-0 directories, the operand too, opens up as it is
    # walked, since each directory gets its new mode before it is read.
    case(["chmod", "-R", "u+rwx", "t"], user=USER,
         files={"t/a/b/f": "", "t/c/g": "", "t/a/b": {"dir": True, "mode": 0},
                "t/a": {"dir": True, "mode": 0}, "t/c": {"dir": True, "mode": 0},
                "t": {"dir": True, "mode": 0}},
         check='[ "$(stat -c %a t t/a t/a/b t/c t/a/b/f t/c/g | tr "\\n" " ")" = "700 700 700 700 744 744 " ]'),
    case(["chmod", "-R", "u+x", "d"], files={"d/f": "", "d": {"dir": True, "mode": 0o600}}, user=USER,
         check='[ "$(stat -c %a d d/f)" = "700\n744" ]'),
    # A directory whose change fails is not entered: here its mode stays 0, so as
    # the user it cannot be read; its own refusal is all that is reported.
    case(["sh", "-c", f'mkdir -p t/r && : > t/r/x && chown -R {USER} t && chown 0 t/r &&'
          f' setpriv --reuid={USER} --regid={USER} --clear-groups -- "$KOREL_BOX" chmod -R 700 t; echo $?;'
          ' stat -c "%n %a" t t/r t/r/x'],
         binary="/bin/sh", stderr="chmod: chmod t/r: Operation not permitted\n",
         stdout="1\nt 700\nt/r 755\nt/r/x 644\n"),
    case(["chmod", "644", "/etc/passwd"], user=USER,
         stderr="chmod: chmod /etc/passwd: Operation not permitted\n", status=1),
    case(["python3", "-c", RACE, "chmod"], binary="/usr/bin/python3", stdout="outside kept\n",
         timeout=90),
    case(["python3", "-c", RACE, "chmod"], binary="/usr/bin/python3", stdout="outside kept\n",
         timeout=90, user=USER),
]
