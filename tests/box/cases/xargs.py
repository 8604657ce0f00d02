# xargs: the tokenizer, batches by count and by size, the statuses of the
# commands, and command lines that always fit the kernel's argument space.
import sys

from harness import case, Pattern

USAGE = "usage: xargs [-rtx] [-E eofstr] [-n num] [-s num] [cmd [arg ...]]\n"
NOSPACE = "xargs: insufficient argument space\n"


def x(args, stdin, stdout="", **kw):
    return case(["xargs"] + args, stdin=stdin, stdout=stdout, **kw)


# Batches at the kernel's real limit, with a large environment: the words of one
# batch take exactly the room the argument-space formula leaves, then one byte
# more, which must make a second command line.
BOUNDARY = r"""
import os, subprocess, sys
box = os.environ["KOREL_BOX"]
env = {"PATH": os.environ["PATH"], "BIG1": "e" * 100000, "BIG2": "f" * 100000, "BIG3": "g" * 100000}
cost = lambda word: len(word) + 1 + 8
space = min(os.sysconf("SC_ARG_MAX"), 6 * 1024 * 1024)
room = space - cost("/bin/sh") - 16 - 2048 - sum(cost(k + "=" + v) for k, v in env.items())
fixed = ["/bin/sh", "-c", 'echo $#', "sh"]
left = room - sum(cost(w) for w in fixed)
for extra, runs in ((0, 1), (1, 2)):
    tokens, size = [], left + extra
    while size > 0:
        n = min(1000, size) - 9
        if size - (n + 9) < 10 and size - (n + 9) != 0:
            n -= 20
        tokens.append("t" * n)
        size -= n + 9
    assert size == 0, size
    r = subprocess.run([box, "xargs"] + fixed, input="\n".join(tokens).encode(), env=env,
                       capture_output=True)
    lines = r.stdout.decode().split()
    if r.returncode != 0 or r.stderr or len(lines) != runs or sum(map(int, lines)) != len(tokens):
        sys.exit(f"extra {extra}: status {r.returncode}, {r.stderr!r}, runs {lines}")
print("ok")
"""

CASES = [
    # Tokens: blanks, tabs and newlines only; quotes and backslashes join pieces.
    x([], "", ""),
    x([], " \t\n\n  ", ""),
    x([], "a b\tc\n", "a b c\n"),
    x(["printf", "[%s]\\n"], "\"a\"'b'c\\ d", "[abc d]\n"),
    x(["printf", "[%s]\\n"], "'x\ny' \"p\nq\"", "[xy]\n[pq]\n"),
    x(["printf", "[%s]\\n"], "a\\\nb \\'c\\\\", "[a\nb]\n['c\\]\n"),
    x(["printf", "[%s]\\n"], "a\rb\vc\fd e", "[a\rb\vc\fd]\n[e]\n"),
    x(["printf", "[%s]\\n"], "'' \"\"", "[]\n[]\n"),
    # -n, -E, -r, -t.
    x(["-n", "2"], "1 2 3 4 5", "1 2\n3 4\n5\n"),
    x(["-n2", "echo", "-"], "1 2 3", "- 1 2\n- 3\n"),
    x(["-E", "END"], "a b END c d", "a b\n"),
    x(["-E", "END"], "a 'END' c", "a\n"),
    x(["-E", "END"], "END", ""),
    x(["-r"], "", ""),
    x(["-t", "echo", "x"], "a b", "x a b\n", stderr="echo x a b\n"),
    x(["-t", "-n", "1"], "a b", "a\nb\n", stderr="/bin/echo a\n/bin/echo b\n"),
    # -s: the byte count of the command line (each word and its NUL) stays below it.
    x(["-s", "15", "echo"], "aa bb cc dd ee", "aa bb cc\ndd ee\n"),
    x(["-s", "11", "echo"], "aa bb cc", "aa bb\ncc\n"),
    # A token that cannot fit even a command line of its own ends xargs after the
    # batch before it, with or without -x; -x ends at once.
    x(["-s", "10", "echo"], "a " + "b" * 20 + " c", "a\n", stderr=NOSPACE, status=1, timeout=5),
    x(["-s", "10", "-x", "echo"], "a " + "b" * 20 + " c", "", stderr=NOSPACE, status=1),
    x(["-s", "5", "echo"], "a", "", stderr=NOSPACE, status=1),
    # The statuses of the commands.
    case(["xargs", "-n", "1", "sh", "-c", 'echo $1; [ "$1" != b ]', "sh"], stdin="a b c",
         stdout="a\nb\nc\n", status=123),
    case(["xargs", "-n", "1", "sh", "-c", 'echo $1; [ "$1" != b ] || exit 255', "sh"], stdin="a b c",
         stdout="a\nb\n", status=124),
    case(["xargs", "-n", "1", "sh", "-c", 'echo $1; [ "$1" != b ] || kill -9 $$', "sh"], stdin="a b c",
         stdout="a\nb\n", status=125),
    case(["xargs", "-n", "1", "sh", "-c", 'echo $1; [ "$1" != b ] || exit 126', "sh"], stdin="a b c",
         stdout="a\nb\n", status=126),
    case(["xargs", "nosuchcommand"], stdin="a b",
         stderr="xargs: execvp nosuchcommand: No such file or directory\n", status=127),
    case(["xargs", "./plain"], stdin="a", files={"plain": {"data": "", "mode": 0o644}},
         stderr="xargs: execvp ./plain: Permission denied\n", status=126),
    case(["xargs", "-n", "1", "sh", "-c", "exit 254"], stdin="a b", status=123),
    case(["xargs", "true"], stdin="a", stdout_file="/dev/full"),
    # The command's standard input is /dev/null: it cannot eat the tokens.
    case(["xargs", "-n1", "sh", "-c", "read x; echo $0"], stdin="a\nb\n", stdout="a\nb\n"),
    # The command's own status, not that of a child xargs inherited.
    case(["sh", "-c", 'sleep 0.2 & exec "$KOREL_BOX" xargs sh -c "sleep 1; exit 3"'], binary="/bin/sh",
         stdin="a", status=123),
    # Bad input: the message and status 1 after the batches already run.
    x(["-n", "2"], "a b c d \"e f", "a b\nc d\n", stderr="xargs: unterminated double quote\n", status=1),
    x([], "a 'b", "", stderr="xargs: unterminated single quote\n", status=1),
    x([], "a b\\", "", stderr="xargs: backslash at EOF\n", status=1),
    case(["xargs"], stdin_closed=True, stderr="xargs: getc <stdin>: Bad file descriptor\n", status=1),
    # Options.
    case(["xargs", "-q"], stderr=USAGE, status=1),
    case(["xargs", "-n"], stderr=USAGE, status=1),
    case(["xargs", "-n", "0"], stderr="xargs: strtonum 0: too small\n", status=1),
    case(["xargs", "-s", "x"], stderr="xargs: strtonum x: invalid\n", status=1),
    case(["xargs", "-n", "1x"], stderr="xargs: strtonum 1x: invalid\n", status=1),
    # The kernel's cap on one string: 131072 bytes with its NUL is too long.
    case(["sh", "-c", 'head -c 131071 /dev/zero | tr "\\0" a | "$KOREL_BOX" xargs sh -c "echo \\${#1}" sh'],
         binary="/bin/sh", stdout="131071\n"),
    case(["sh", "-c", 'head -c 131072 /dev/zero | tr "\\0" a | "$KOREL_BOX" xargs true'],
         binary="/bin/sh", stderr=NOSPACE, status=1),
    # 10000 slots: at most 9999 strings a line, here four of the command and 9995 tokens.
    case(["sh", "-c", 'seq 20000 | "$KOREL_BOX" xargs sh -c "echo \\$#" sh'], binary="/bin/sh",
         stdout="9995\n9995\n10\n"),
    # Many long tokens: every batch fits what the kernel takes.
    case(["sh", "-c", 'python3 -c "import sys; sys.stdout.write((\'%0208d\\n\' % 7) * 200000)" | '
          '"$KOREL_BOX" xargs sh -c "echo \\$#" sh | awk "{ n += \\$1 } END { print n }"'],
         binary="/bin/sh", stdout="200000\n", timeout=60),
    case(["python3", "-c", BOUNDARY], binary=sys.executable, stdout="ok\n", timeout=60,
         name="batches at the exact argument-space limit"),
]
