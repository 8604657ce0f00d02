from harness import case

USAGE = "usage: head [-num | -n num] [file ...]\n"
TWELVE = "".join(f"{i}\n" for i in range(1, 13))


def sh(script, **kw):
    """A shell line with the box linked as ./head (so messages say ./head)."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" head && ' + script], binary="/bin/sh", **kw)


CASES = [
    case(["head"], stdin=TWELVE, stdout="".join(f"{i}\n" for i in range(1, 11))),
    case(["head", "-n", "3"], stdin=TWELVE, stdout="1\n2\n3\n"),
    case(["head", "-n3"], stdin=TWELVE, stdout="1\n2\n3\n"),
    case(["head", "-3"], stdin=TWELVE, stdout="1\n2\n3\n"),
    case(["head", "-n", "0"], stdin=TWELVE, stdout=""),
    case(["head", "-0"], stdin=TWELVE, stdout=""),
    # An unterminated last line comes out as it is; NUL bytes are kept.
    case(["head", "-n", "5"], stdin="a\0b\nlast", stdout="a\0b\nlast"),
    case(["head", "-n", "1"], stdin="\n\nx\n", stdout="\n"),
    # -num stops at 2147483647; -n goes to the 64-bit limit.
    case(["head", "-2147483648"], stdin="a\n", stderr="head: strtonum 2147483648: too large\n", status=1),
    case(["head", "-2147483647"], stdin="a\n", stdout="a\n"),
    case(["head", "-n", "2147483648"], stdin="a\n", stdout="a\n"),
    case(["head", "-n", "9223372036854775808"], stdin="a\n",
         stderr="head: strtonum 9223372036854775808: too large\n", status=1),
    case(["head", "-n", "-1"], stdin="a\n", stderr="head: strtonum -1: too small\n", status=1),
    case(["head", "-n", "x"], stdin="a\n", stderr="head: strtonum x: invalid\n", status=1),
    case(["head", "-n"], stdin="a\n", stderr=USAGE, status=1),
    case(["head", "-x"], stdin="a\n", stderr=USAGE, status=1),
    # Headers for several operands; none for one, none for a file that cannot be opened.
    case(["head", "-n", "1", "a", "b"], files={"a": "a1\na2\n", "b": "b1\n"},
         stdout="==> a <==\na1\n\n==> b <==\nb1\n"),
    case(["head", "-n", "1", "a"], files={"a": "a1\na2\n"}, stdout="a1\n"),
    case(["head", "-n", "1", "missing", "a", "gone", "b"], files={"a": "a1\n", "b": "b1\n"},
         stdout="==> a <==\na1\n\n==> b <==\nb1\n",
         stderr="head: fopen missing: No such file or directory\n"
                "head: fopen gone: No such file or directory\n", status=1),
    case(["head", "-n", "1", "a", "-"], files={"a": "a1\n"}, stdin="s1\ns2\n",
         stdout="==> a <==\na1\n\n==> <stdin> <==\ns1\n"),
    # Standard input named twice: the second pass goes on where the first stopped.
    case(["head", "-n", "1", "-", "-"], stdin="s1\ns2\ns3\n",
         stdout="==> <stdin> <==\ns1\n\n==> <stdin> <==\ns2\n"),
    # A seekable standard input is left just after the last line copied.
    sh("{ ./head -n 2; cat; } < f", files={"f": "1\n2\n3\n4\n"}, stdout="1\n2\n3\n4\n"),
    sh("{ ./head -n 1 - -; cat; } < f", files={"f": "1\n2\n3\n4\n"},
       stdout="==> <stdin> <==\n1\n\n==> <stdin> <==\n2\n3\n4\n"),
    sh("{ ./head -n 0; cat; } < f", files={"f": "1\n2\n"}, stdout="1\n2\n"),
    # A line longer than any block.
    case(["head", "-n", "1"], stdin="x" * 300000 + "\ny\n", stdout="x" * 300000 + "\n"),
    case(["head", "d"], files={"d": {"dir": True}},
         stderr="head: getline d: Is a directory\n", status=1),
    case(["head", "f"], files={"f": "a\n"}, stdout_file="/dev/full",
         stderr="head: ferror <stdout>: No space left on device\n", status=1),
    # A line typed into a pipe comes out at once, without waiting for more input.
    sh(": > out; { echo first; i=0; until grep -q first out; do i=$((i+1)); "
       "[ $i -gt 400 ] && { echo late > flag; break; }; sleep 0.025; done; echo second; } "
       "| ./head -n 1 > out; cat out; [ ! -e flag ] || cat flag", stdout="first\n", timeout=30),
]
