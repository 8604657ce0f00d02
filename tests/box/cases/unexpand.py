from harness import case

USAGE = "usage: unexpand [-a] [-t tablist] [file ...]\n"


def unexpand(args, stdin, stdout, **kw):
    return case(["unexpand"] + args, stdin=stdin, stdout=stdout, **kw)


CASES = [
    unexpand([], " " * 8 + "x\n", "\tx\n"),
    unexpand([], " " * 4 + "x\n", "    x\n"),
    unexpand([], " " * 10 + "x\n", "\t  x\n"),
    unexpand([], "  \t x\n", "\t x\n"),
    # Without -a only the leading run; with -a every run.
    unexpand([], "ab      c\n", "ab      c\n"),
    unexpand(["-a"], "ab      c\n", "ab\tc\n"),
    unexpand(["-a"], "abcdefg h\n", "abcdefg\th\n"),
    unexpand(["-a"], "abcd   \n", "abcd   \n"),
    unexpand(["-a"], "abcd    \n", "abcd\t\n"),
    unexpand(["-a"], "a  b\n", "a  b\n"),
    # -t implies -a; several stops are columns.
    unexpand(["-t", "4,8"], " " * 10 + "x\n", "\t\t  x\n"),
    unexpand(["-t", "4"], "ab  cd  e\n", "ab\tcd\te\n"),
    unexpand(["-t", "2"], "a b\n", "a\tb\n"),
    unexpand(["-t", "1"], " \n", "\t\n"),
    # A tab past the last of several stops flushes the run and stays a tab.
    unexpand(["-t", "4,8"], "ab       \tx\n", "ab\t\t \tx\n"),
    unexpand(["-t", "4,8"], "abcdefgh\t\tx\n", "abcdefgh\t\tx\n"),
    # A tab that is not converted moves the column too.
    unexpand([], "a\t        b\n", "a\t        b\n"),
    unexpand(["-a"], "a\t        b\n", "a\t\tb\n"),
    unexpand([], "\b        x\n", "\b        x\n"),
    unexpand([], "    \b    x\n", "    \b    x\n"),
    unexpand([], "\u00e9" + " " * 7 + "x\n", "\u00e9" + " " * 7 + "x\n"),
    unexpand(["-a"], "\u00e9" + " " * 7 + "x\n", "\u00e9\tx\n"),
    unexpand(["-a"], b"\xff       x", "\ufffd\tx"),
    unexpand([], " " * 8, "\t"),
    unexpand(["-t", ""], "x", "", stderr="unexpand: tablist cannot be empty\n", status=1),
    unexpand(["-t", "1,,2"], "x", "", stderr="unexpand: empty field in tablist\n", status=1),
    unexpand(["-t", "3,2"], "x", "", stderr="unexpand: tablist must be ascending\n", status=1),
    unexpand(["-i"], "x", "", stderr=USAGE, status=1),
    case(["unexpand", "d"], files={"d": {"dir": True}}, stderr="fgetrune d: Is a directory\n",
         status=1),
    case(["unexpand"], stdin="x\n", stdout_file="/dev/full",
         stderr="unexpand: ferror <stdout>: No space left on device\n", status=1),
]
