from harness import case

USAGE = "usage: wc [-c | -m] [-lw] [file ...]\n"
# NBSP, U+3000, an invalid byte and a literal U+FFFD among words.
MIXED = b"a\xc2\xa0b\xe3\x80\x80c \xff d\xef\xbf\xbde\n"

CASES = [
    case(["wc"], stdin="", stdout="0 0 0\n"),
    case(["wc"], stdin="one two\nthree\n", stdout="2 3 14\n"),
    case(["wc", "-l"], stdin="a\nb", stdout="1\n"),
    case(["wc", "-w"], stdin=" \t a  b\t\tc \n", stdout="3\n"),
    case(["wc", "-c"], stdin="\u00e9t\u00e9\n", stdout="6\n"),
    case(["wc", "-m"], stdin="\u00e9t\u00e9\n", stdout="4\n"),
    # Unicode spaces end words; bytes that do not decode and U+FFFD itself are
    # word characters but no characters.
    case(["wc"], stdin=MIXED, stdout="1 5 17\n"),
    case(["wc", "-w"], stdin=MIXED, stdout="5\n"),
    case(["wc", "-m"], stdin=MIXED, stdout="10\n"),
    case(["wc", "-c"], stdin=MIXED, stdout="17\n"),
    case(["wc", "-m"], stdin=b"ab\xe2\x82", stdout="2\n"),
    # The order is lines, words, then bytes or characters; the last of -c and -m wins.
    case(["wc", "-cl"], stdin="a b\n", stdout="1 4\n"),
    case(["wc", "-cm"], stdin="\u00e9\n", stdout="2\n"),
    case(["wc", "-mc"], stdin="\u00e9\n", stdout="3\n"),
    case(["wc", "-wl"], stdin="a b\n", stdout="1 2\n"),
    case(["wc", "a"], files={"a": "x y\n"}, stdout="1 2 4 a\n"),
    case(["wc", "a", "b"], files={"a": "x y\n", "b": "z\n\n"},
         stdout="1 2 4 a\n2 1 3 b\n3 3 7 total\n"),
    case(["wc", "-l", "a", "missing", "-"], files={"a": "x\n"}, stdin="1\n2\n",
         stdout="1 a\n2 <stdin>\n3 total\n",
         stderr="wc: fopen missing: No such file or directory\n", status=1),
    case(["wc", "-"], stdin="x\n", stdout="1 1 2 <stdin>\n"),
    case(["wc", "-c"], stdin="x" * 1000000, stdout="1000000\n"),
    case(["wc", "-x"], stderr=USAGE, status=1),
    case(["wc", "d"], files={"d": {"dir": True}}, stderr="fgetrune d: Is a directory\n", status=1),
    case(["wc", "-l", "d"], files={"d": {"dir": True}}, stderr="fgetrune d: Is a directory\n",
         status=1),
    case(["wc"], stdin="x\n", stdout_file="/dev/full",
         stderr="wc: ferror <stdout>: No space left on device\n", status=1),
]
