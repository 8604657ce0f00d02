from harness import case, Pattern

USAGE = "usage: cat [-u] [file ...]\n"


def sh(script, **kw):
    """A shell line with the box linked as ./cat (so messages say ./cat)."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" cat && ' + script], binary="/bin/sh", **kw)


CASES = [
    case(["cat"], stdin="a\nb\n", stdout="a\nb\n"),
    case(["cat", "-"], stdin="a\nb", stdout="a\nb"),
    case(["cat", "-u"], stdin="x", stdout="x"),
    case(["cat", "-u", "-u", "f"], files={"f": "data"}, stdout="data"),
    case(["cat", "-x"], stdin="x", stderr=USAGE, status=1),
    case(["cat", "-ux"], stdin="x", stderr=USAGE, status=1),
    case(["cat", "a", "b"], files={"a": "one\n", "b": "two"}, stdout="one\ntwo"),
    case(["cat", "--", "-u"], files={"-u": "dash"}, stdout="dash"),
    case(["cat", "a", "-", "b"], files={"a": "1", "b": "3"}, stdin="2", stdout="123"),
    # Standard input named twice: the second pass reads what is left, here nothing.
    case(["cat", "-", "-"], stdin="once", stdout="once"),
    case(["cat", "missing", "b"], files={"b": "two"}, stdout="two",
         stderr="cat: open missing: No such file or directory\n", status=1),
    case(["cat", "d", "b"], files={"d": {"dir": True}, "b": "two"}, stdout="two",
         stderr="cat: read d: Is a directory\n", status=1),
    case(["cat", "f"], files={"f": {"data": "secret", "mode": 0o000}}, user="korel-test",
         stderr="cat: open f: Permission denied\n", status=1),
    case(["cat", "empty"], files={"empty": ""}, stdout=""),
    case(["cat", "bin"], files={"bin": bytes(range(256)) * 1000}, stdout=bytes(range(256)) * 1000),
    # A failed write ends cat at once: the missing operand after it is never opened.
    case(["cat", "f", "missing"], files={"f": "x"}, stdout_file="/dev/full",
         stderr="cat: write <stdout>: No space left on device\n", status=1),
    # With standard output closed, the file does not take its place.
    sh("./cat f >&-", files={"f": "x"}, stderr="./cat: write <stdout>: Bad file descriptor\n",
       status=1),
    sh("./cat f - <&-", files={"f": "x"}, stdout="x",
       stderr="./cat: read <stdin>: Bad file descriptor\n", status=1),
    # An operand that is the output file, written ahead of where it is read, would loop.
    sh("./cat f >> f", files={"f": "abc\n"},
       stderr="./cat: f: input file is output file\n", status=1, after={"f": "abc\n"}),
    sh("./cat g f g >> f", files={"f": "abc\n", "g": "g\n"},
       stderr="./cat: f: input file is output file\n", status=1, after={"f": "abc\ng\ng\n"}),
    sh("./cat < f >> f", files={"f": "abc\n"},
       stderr="./cat: <stdin>: input file is output file\n", status=1, after={"f": "abc\n"}),
    # Written at the same place it is read, the file is only rewritten: allowed.
    sh("./cat f 1<>f", files={"f": "abc\n"}, after={"f": "abc\n"}),
    # An empty output file read from the start ends at once.
    sh("./cat f > f", files={"f": "abc\n"}, after={"f": ""}),
]
