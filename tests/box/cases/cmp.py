# cmp: the differ line, -l and -s, end-of-file notices, read errors, usage.
from harness import case

USAGE = "usage: cmp [-l | -s] file1 file2\n"
# Differences past several reads: the line number counts every newline before them.
BIG = b"".join(b"line %d\n" % i for i in range(200000))
AT = len(BIG) - 1000
CHANGED = BIG[:AT] + b"X" + BIG[AT + 1:]
LINE = BIG[:AT].count(b"\n") + 1

CASES = [
    case(["cmp", "a", "b"], files={"a": "same\n", "b": "same\n"}),
    case(["cmp", "a", "b"], files={"a": "ab\ncd\n", "b": "ab\ncx\n"},
         stdout="a b differ: byte 5, line 2\n", status=1),
    # A proper prefix: the notice names the shorter file, either way round.
    case(["cmp", "a", "b"], files={"a": "abc", "b": "abcdef"}, stderr="cmp: EOF on a\n", status=1),
    case(["cmp", "b", "a"], files={"a": "abc", "b": "abcdef"}, stderr="cmp: EOF on a\n", status=1),
    case(["cmp", "a", "b"], files={"a": "", "b": "x"}, stderr="cmp: EOF on a\n", status=1),
    case(["cmp", "-l", "a", "b"], files={"a": "abcdef", "b": "xbcyez"},
         stdout="1 141 170\n4 144 171\n6 146 172\n", status=1),
    case(["cmp", "-l", "a", "b"], files={"a": "abc", "b": "xbcde"},
         stdout="1 141 170\n", stderr="cmp: EOF on a\n", status=1),
    case(["cmp", "-s", "a", "b"], files={"a": "abc", "b": "abd"}, status=1),
    case(["cmp", "-s", "a", "b"], files={"a": "abc", "b": "abcd"}, status=1),
    case(["cmp", "-s", "a", "b"], files={"a": "abc", "b": "abc"}),
    case(["cmp", "-s", "a", "gone"], files={"a": "abc"}, status=2),
    case(["cmp", "a", "gone"], files={"a": "abc"},
         stderr="cmp: fopen gone: No such file or directory\n", status=2),
    case(["cmp", "big", "changed"], files={"big": BIG, "changed": CHANGED},
         stdout=f"big changed differ: byte {AT + 1}, line {LINE}\n", status=1),
    case(["cmp", "-l", "big", "changed"], files={"big": BIG, "changed": CHANGED},
         stdout=f"{AT + 1} {BIG[AT]:o} {ord('X'):o}\n", status=1),
    case(["cmp", "big", "-"], files={"big": BIG}, stdin=BIG),
    # Both operands on standard input take its bytes in turn.
    case(["cmp", "-", "-"], stdin="aabb"),
    case(["cmp", "-", "-"], stdin="aab", stderr="cmp: EOF on <stdin>\n", status=1),
    # A read error is no end of file: no notice, status 2, in every mode.
    case(["cmp", "a", "d"], files={"a": "abc", "d": {"dir": True}},
         stderr="cmp: ferror d: Is a directory\n", status=2),
    case(["cmp", "-l", "d", "a"], files={"a": "abc", "d": {"dir": True}},
         stderr="cmp: ferror d: Is a directory\n", status=2),
    case(["cmp", "-s", "a", "d"], files={"a": "abc", "d": {"dir": True}},
         stderr="cmp: ferror d: Is a directory\n", status=2),
    case(["cmp", "-l", "a", "b"], files={"a": "abc", "b": "abd"}, stdout_file="/dev/full",
         stderr="cmp: ferror <stdout>: No space left on device\n", status=2),
    case(["cmp", "-l", "-s", "a", "b"], files={"a": "", "b": ""}, stderr=USAGE, status=2),
    case(["cmp", "-ls", "a", "b"], files={"a": "", "b": ""}, stderr=USAGE, status=2),
    case(["cmp", "a"], files={"a": ""}, stderr=USAGE, status=2),
    case(["cmp", "a", "a", "a"], files={"a": ""}, stderr=USAGE, status=2),
    case(["cmp", "-x", "a", "a"], files={"a": ""}, stderr=USAGE, status=2),
]
