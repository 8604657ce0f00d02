from harness import case

USAGE = "usage: uniq [-c] [-d | -u] [-f fields] [-s chars] [input [output]]\n"


def sh(script, **kw):
    """A shell line with the box linked as ./uniq (so messages say ./uniq)."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" uniq && ' + script], binary="/bin/sh", **kw)


CASES = [
    case(["uniq"], stdin="a\na\nb\na\n", stdout="a\nb\na\n"),
    case(["uniq", "-c"], stdin="a\na\nb\na\n", stdout="      2 a\n      1 b\n      1 a\n"),
    case(["uniq", "-c"], stdin="x\n" * 1234567, stdout="1234567 x\n"),
    case(["uniq", "-d"], stdin="a\na\nb\nc\nc\nc\n", stdout="a\nc\n"),
    case(["uniq", "-u"], stdin="a\na\nb\nc\nc\n", stdout="b\n"),
    case(["uniq", "-d", "-u"], stdin="a\na\nb\n", stdout=""),
    case(["uniq", "-cd"], stdin="a\na\nb\n", stdout="      2 a\n"),
    # Skipping fields and bytes; the held line is the first of its run.
    case(["uniq", "-f", "1"], stdin="x b\ny b\nz c\n", stdout="x b\nz c\n"),
    case(["uniq", "-f1"], stdin="  x\tb\n y  b\n", stdout="  x\tb\n y  b\n"),
    case(["uniq", "-s", "2"], stdin="aaX\nbbX\nccY\n", stdout="aaX\nccY\n"),
    # A skipped field leaves the blanks before the next one; -s counts them.
    case(["uniq", "-f", "1", "-s", "2"], stdin="k1 ab\nk2 xb\n", stdout="k1 ab\n"),
    case(["uniq", "-f", "1", "-s", "1"], stdin="k1 ab\nk2 xb\n", stdout="k1 ab\nk2 xb\n"),
    # Lines shorter than the skip compare as their newline only.
    case(["uniq", "-s", "5"], stdin="ab\ncd\nlonger one\n", stdout="ab\nlonger one\n"),
    case(["uniq", "-c", "-f", "3"], stdin="a b\nc\n\nd e f g\n", stdout="      3 a b\n      1 d e f g\n"),
    # The newline takes part: an unterminated last line differs.
    case(["uniq"], stdin="a\na", stdout="a\na"),
    case(["uniq", "-c"], stdin="a\0b\na\0b\na\0c\n", stdout="      2 a\0b\n      1 a\0c\n"),
    case(["uniq"], stdin="", stdout=""),
    case(["uniq", "in", "out"], files={"in": "a\na\n", "out": "old stuff\n"},
         after={"out": "a\n", "in": "a\na\n"}),
    case(["uniq", "-", "out"], stdin="q\nq\n", after={"out": "q\n"}),
    case(["uniq", "in", "-"], files={"in": "a\na\n"}, stdout="a\n"),
    case(["uniq", "a", "b", "c"], stderr=USAGE, status=1),
    case(["uniq", "-x"], stderr=USAGE, status=1),
    case(["uniq", "-f", "-1"], stderr="uniq: strtonum -1: too small\n", status=1),
    case(["uniq", "-s", "2147483648"], stderr="uniq: strtonum 2147483648: too large\n", status=1),
    case(["uniq", "missing"], stderr="uniq: fopen missing: No such file or directory\n", status=1),
    # The output is never the input: the file is left as it was.
    case(["uniq", "f", "f"], files={"f": "a\na\n"}, stderr="uniq: f: input file is output file\n",
         status=1, after={"f": "a\na\n"}),
    sh("./uniq - f < f", files={"f": "a\na\n"}, stderr="./uniq: <stdin>: input file is output file\n",
       status=1, after={"f": "a\na\n"}),
    sh("ln f g && ./uniq f g", files={"f": "a\na\n"},
       stderr="./uniq: f: input file is output file\n", status=1, after={"f": "a\na\n"}),
    # A read error ends the reading and shows in the closing check.
    case(["uniq", "d"], files={"d": {"dir": True}}, stderr="uniq: ferror d: Is a directory\n",
         status=1),
    case(["uniq"], stdin="a\n", stdout_file="/dev/full",
         stderr="uniq: ferror <stdout>: No space left on device\n", status=1),
]
