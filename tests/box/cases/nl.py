# nl: numbering types, sections and restarts, delimiters, formats, separators,
# the overflow of the line number, long lines and bad input.
from harness import case, Pattern

USAGE = ("usage: nl [-p] [-b type] [-d delim] [-f type]\n"
         "       [-h type] [-i num] [-l num] [-n format]\n"
         "       [-s sep] [-v num] [-w num] [file]\n")
LONG = "y" * 30_000_000 + "\nz\n"
H, B, F = "\\:\\:\\:\n", "\\:\\:\n", "\\:\n"


def n(number, text, width=6):
    return f"{number:>{width}}\t{text}\n"


CASES = [
    # The body numbers its non-empty lines; an empty line gets no prefix.
    case(["nl"], stdin="a\n\nb\n", stdout=n(1, "a") + "\n" + n(2, "b")),
    case(["nl", "-b", "a"], stdin="a\n\nb\n", stdout=n(1, "a") + n(2, "") + n(3, "b")),
    case(["nl", "-b", "n"], stdin="a\nb\n", stdout="a\nb\n"),
    # -l: with a, only every -l-th empty line of a run is numbered.
    case(["nl", "-b", "a", "-l", "2"], stdin="\n\n\n", stdout="\n" + n(1, "") + "\n"),
    case(["nl", "-b", "a", "-l", "2"], stdin="x\n\n\n\n\ny\n",
         stdout=n(1, "x") + "\n" + n(2, "") + "\n" + n(3, "") + n(4, "y")),
    case(["nl", "-b", "a", "-l", "0"], stdin="\n\n", stdout=n(1, "") + n(2, "")),
    case(["nl", "-b", "a", "-l", "3"], stdin="\n\n\n\n", stdout="\n\n" + n(1, "") + "\n"),
    # Sections: the header and footer number nothing by default.
    case(["nl"], stdin=H + "h\n" + B + "b\n" + F + "f\n", stdout="h\n" + n(1, "b") + "f\n"),
    case(["nl", "-h", "a", "-f", "a"], stdin=H + "h\n" + B + "b\n" + F + "f\n",
         stdout=n(1, "h") + n(2, "b") + n(3, "f")),
    # A new header or body restarts the numbering; a footer after a body does not,
    # a body after a footer does. -p never restarts.
    case(["nl"], stdin="a\nb\n" + H + B + "c\n", stdout=n(1, "a") + n(2, "b") + n(1, "c")),
    case(["nl", "-p"], stdin="a\nb\n" + H + B + "c\n", stdout=n(1, "a") + n(2, "b") + n(3, "c")),
    case(["nl"], stdin="a\n" + B + "b\n", stdout=n(1, "a") + n(1, "b")),
    case(["nl", "-f", "a"], stdin="a\n" + F + "f\n" + B + "b\n",
         stdout=n(1, "a") + n(2, "f") + n(1, "b")),
    case(["nl", "-f", "a", "-p"], stdin="a\n" + F + "f\n" + B + "b\n",
         stdout=n(1, "a") + n(2, "f") + n(3, "b")),
    case(["nl", "-h", "a"], stdin=H + "h\n" + B + "b\n", stdout=n(1, "h") + n(2, "b")),
    case(["nl", "-v", "10", "-i", "5"], stdin="a\n" + H + B + "b\nc\n",
         stdout=n(10, "a") + n(10, "b") + n(15, "c")),
    # Four copies cycle back to the footer; a last delimiter line needs no newline.
    case(["nl", "-f", "t"], stdin="\\:\\:\\:\\:\nf\n\\:\\:", stdout=n(1, "f")),
    # Delimiter lines: text after the copies, or a partial copy, makes an ordinary line.
    case(["nl"], stdin="\\:x\n\\:\\\n\\:\\:\\\n\\\n", stdout=n(1, "\\:x") + n(2, "\\:\\") + n(3, "\\:\\:\\") + n(4, "\\")),
    case(["nl"], stdin=" \\:\n", stdout=n(1, " \\:")),
    # -d: one character gets ":" added, more are used as given; an empty one is refused.
    case(["nl", "-d", "x"], stdin="a\nx:\nb\nx\nx:x:\nc\n", stdout=n(1, "a") + "b\nx\n" + n(1, "c")),
    case(["nl", "-d", "\u00e9"], stdin="a\n\u00e9:\nb\n", stdout=n(1, "a") + "b\n"),
    case(["nl", "-d", "xy"], stdin="a\nxy\nb\nxyxy\nc\n", stdout=n(1, "a") + "b\n" + n(1, "c")),
    case(["nl", "-d", "xy"], stdin="xy:\n", stdout=n(1, "xy:")),
    case(["nl", "-d", ""], stdin="a\n", stderr="nl: empty logical page delimiter\n", status=1),
    # -n and -w: the formats of "%*ld" with its flag.
    case(["nl", "-n", "ln", "-w", "3"], stdin="x\n", stdout="1  \tx\n"),
    case(["nl", "-n", "rn", "-w", "3"], stdin="x\n", stdout="  1\tx\n"),
    case(["nl", "-n", "rz"], stdin="x\n", stdout="000001\tx\n"),
    case(["nl", "-n", "rz", "-w", "1", "-v", "123"], stdin="x\n", stdout="123\tx\n"),
    case(["nl", "-n", "ln", "-w", "1", "-v", "123"], stdin="x\n", stdout="123\tx\n"),
    case(["nl", "-w", "100"], stdin="x\n", stdout=" " * 99 + "1\tx\n"),
    case(["nl", "-n", "rz", "-w", "10000"], stdin="x\n", stdout="0" * 9999 + "1\tx\n"),
    case(["nl", "-n", "xx"], stdin="x\n", stderr="nl: xx: bad format\n", status=1),
    case(["nl", "-w", "0"], stdin="x\n", stderr="nl: strtonum 0: too small\n", status=1),
    case(["nl", "-i", "-1"], stdin="x\n", stderr="nl: strtonum -1: too small\n", status=1),
    # -s: escapes decoded, a NUL kept; an empty separator.
    case(["nl", "-s", "\\0"], stdin="a\n", stdout="     1\0a\n"),
    case(["nl", "-s", ": "], stdin="a\n", stdout="     1: a\n"),
    case(["nl", "-s", ""], stdin="a\n", stdout="     1a\n"),
    case(["nl", "-s", "\\t|\\n"], stdin="a\n", stdout="     1\t|\na\n"),
    # p: the line is matched without its newline, so both anchors work.
    case(["nl", "-b", "p^$"], stdin="a\n\nb\n\n", stdout="a\n" + n(1, "") + "b\n" + n(2, "")),
    case(["nl", "-b", "px$"], stdin="ax\nxa\nx\n", stdout=n(1, "ax") + "xa\n" + n(2, "x")),
    case(["nl", "-b", "p^a"], stdin="ab\nba\na", stdout=n(1, "ab") + "ba\n" + "     2\ta"),
    case(["nl", "-b", "p"], stdin="a\n\n", stdout=n(1, "a") + n(2, "")),
    case(["nl", "-h", "pb", "-f", "t"], stdin=H + "a\nb\n" + F + "c\n\n",
         stdout="a\n" + n(1, "b") + n(2, "c") + "\n"),
    case(["nl", "-b", "p\\("], stdin="a\n", stderr=Pattern(r"nl: invalid regex: .+\n"), status=1),
    # A NUL inside a line is copied; a last line without a newline is numbered.
    case(["nl"], stdin="a\0b\nc", stdout="     1\ta\0b\n     2\tc"),
    # The number never wraps: the line after the largest one ends the run.
    case(["nl", "-v", "9223372036854775806"], stdin="a\nb\nc\nd\n",
         stdout="9223372036854775806\ta\n9223372036854775807\tb\n",
         stderr="nl: line number overflow\n", status=1),
    case(["nl", "-v", "9223372036854775807", "-i", "9223372036854775807"], stdin="a\n\nb\n",
         stdout="9223372036854775807\ta\n\n", stderr="nl: line number overflow\n", status=1),
    # A restart before the next numbered line takes the overflow back.
    case(["nl", "-v", "9223372036854775807"], stdin="a\n" + B + "b\n",
         stdout="9223372036854775807\ta\n9223372036854775807\tb\n"),
    case(["nl", "-i", "0"], stdin="a\nb\n", stdout=n(1, "a") + n(1, "b")),
    # Lines longer than any block, numbered or not, and a delimiter line that long.
    case(["nl"], stdin="y" * 300000 + "\nz\n", stdout=n(1, "y" * 300000) + n(2, "z")),
    case(["nl", "-b", "n"], stdin="y" * 300000 + "\nz\n", stdout="y" * 300000 + "\nz\n"),
    case(["nl", "-b", "p^y*$"], stdin="y" * 300000 + "\nz\n", stdout=n(1, "y" * 300000) + "z\n"),
    case(["nl"], stdin="\\:" * 100000 + "\nz\n", stdout="z\n"),
    case(["nl"], stdin="\\:" * 100000 + "\\\nz\n", stdout=n(1, "\\:" * 100000 + "\\") + n(2, "z")),
    case(["nl"], stdin="\\:" * 100000 + "x" + "y" * 200000, stdout="     1\t" + "\\:" * 100000 + "x" + "y" * 200000),
    # A line of 30 MB streams through nl in a 30 MB address space, numbered or not.
    case(["nl"], stdin=LONG, stdout=n(1, "y" * 30_000_000) + n(2, "z"), limit_as="30000000", sanitized=False),
    case(["nl", "-b", "n"], stdin=LONG, stdout=LONG, limit_as="30000000", sanitized=False),
    # Operands.
    case(["nl", "f"], files={"f": "a\n"}, stdout=n(1, "a")),
    case(["nl", "-"], stdin="a\n", stdout=n(1, "a")),
    case(["nl", "f", "g"], files={"f": "a\n", "g": "b\n"}, stderr=USAGE, status=1),
    case(["nl", "-x"], stdin="", stderr=USAGE, status=1),
    case(["nl", "-b", "x"], stdin="", stderr=USAGE, status=1),
    case(["nl", "-b", ""], stdin="", stderr=USAGE, status=1),
    case(["nl", "missing"], stderr="nl: fopen missing: No such file or directory\n", status=1),
    case(["nl", "d"], files={"d": {"dir": True}}, stderr="nl: getline d: Is a directory\n", status=1),
    case(["nl"], stdin="a\n", stdout_file="/dev/full",
         stderr="nl: ferror <stdout>: No space left on device\n", status=1),
]
