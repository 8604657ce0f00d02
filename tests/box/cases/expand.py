from harness import case

USAGE = "usage: expand [-i] [-t tablist] [file ...]\n"
B8 = " " * 8


def expand(args, stdin, stdout, **kw):
    return case(["expand"] + args, stdin=stdin, stdout=stdout, **kw)


CASES = [
    expand([], "abc\tx\n", "abc     x\n"),
    expand([], "\tx\n", B8 + "x\n"),
    expand([], "a\tb\tc\n", "a       b       c\n"),
    expand(["-t", "4,10"], "\ta\tbcdefg\tz\n", "    a     bcdefg z\n"),
    expand(["-t", "4"], "ab\tc\td\n", "ab  c   d\n"),
    expand(["-t", "4 8"], "\t\tx\n", B8 + "x\n"),
    # Past the last of several stops a tab moves one column.
    expand(["-t", "2,4"], "abcdef\tx\n", "abcdef x\n"),
    # -i keeps tabs that follow text.
    expand(["-i"], "\t ab\tc\n", B8 + " ab\tc\n"),
    expand(["-i"], "ab\tc\n\td\n", "ab\tc\n" + B8 + "d\n"),
    # A backspace moves back; every other character is one column.
    expand([], "ab\b\tx\n", "ab\b       x\n"),
    expand([], "\u00e9\tx\n", "\u00e9       x\n"),
    expand([], b"\xff\tx\n", "\ufffd       x\n"),
    expand(["-t", "3"], "a\tb", "a  b"),
    expand(["-t", ""], "x", "", stderr="expand: tablist cannot be empty\n", status=1),
    expand(["-t", "4,,8"], "x", "", stderr="expand: empty field in tablist\n", status=1),
    expand(["-t", "8,4"], "x", "", stderr="expand: tablist must be ascending\n", status=1),
    expand(["-t", "4,4"], "x", "", stderr="expand: tablist must be ascending\n", status=1),
    expand(["-t", "0"], "x", "", stderr="expand: strtonum 0: too small\n", status=1),
    expand(["-t", "a"], "x", "", stderr="expand: strtonum a: invalid\n", status=1),
    expand(["-x"], "x", "", stderr=USAGE, status=1),
    case(["expand", "a", "missing"], files={"a": "\tx\n"}, stdout=B8 + "x\n",
         stderr="expand: fopen missing: No such file or directory\n", status=1),
    case(["expand", "d"], files={"d": {"dir": True}}, stderr="fgetrune d: Is a directory\n",
         status=1),
    case(["expand"], stdin="x\n", stdout_file="/dev/full",
         stderr="expand: ferror <stdout>: No space left on device\n", status=1),
    case(["expand"], stdin="\tx\n" * 100000, stdout_file="/dev/full",
         stderr="fputrune <stdout>: No space left on device\n", status=1),
]
