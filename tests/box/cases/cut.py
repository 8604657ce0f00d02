from harness import case

USAGE = ("usage: cut -b list [-n] [file ...]\n       cut -c list [file ...]\n"
         "       cut -f list [-d delim] [-s] [file ...]\n")
BAD = "cut: bad list value\n"


def cut(args, stdin, stdout, **kw):
    return case(["cut"] + args, stdin=stdin, stdout=stdout, **kw)


CASES = [
    # Fields come out in input order; overlapping and touching lists are one list.
    cut(["-f", "3,1"], "a\tb\tc\td\n", "a\tc\n"),
    cut(["-f", "1-2,2-3"], "a\tb\tc\td\n", "a\tb\tc\n"),
    cut(["-f", "1,2,3"], "a\tb\tc\td\n", "a\tb\tc\n"),
    cut(["-f", "1 3"], "a\tb\tc\td\n", "a\tc\n"),
    cut(["-d", ":", "-f", "2,4-"], "a:b:c:d:e\n", "b:d:e\n"),
    cut(["-d", ":", "-f", "-2"], "a:b:c\n", "a:b\n"),
    cut(["-d", ":", "-f", "2-"], "a:b:c\n", "b:c\n"),
    cut(["-d", ":", "-f", "3"], "a:b\n", "\n"),
    cut(["-d", ":", "-f", "2"], "a:\n", "\n"),
    # A line without the delimiter is written whole, or dropped with -s.
    cut(["-f", "2"], "plain\nx\ty\n", "plain\ny\n"),
    cut(["-s", "-f", "2"], "plain\nx\ty\n", "y\n"),
    # Delimiters of several bytes, escapes, and NUL.
    cut(["-d", "::", "-f", "2"], "a::b::c\n", "b\n"),
    cut(["-d", "ab", "-f", "1,3"], "1ab2ab3ab4\n", "1ab3\n"),
    cut(["-d", "\\t", "-f", "2"], "a\tb\n", "b\n"),
    cut(["-d", "\\0", "-f", "2"], "a\0b\0c\n", "b\n"),
    cut(["-d", "\u20ac", "-f", "2"], "a\u20acb\u20acc\n", "b\n"),
    # A delimiter after a byte that does not decode is still a delimiter.
    cut(["-d", ":", "-f", "2"], b"a\xc3:b\n", b"b\n"),
    # A delimiter that begins inside a character is no delimiter there.
    cut(["-d", "\\xa9", "-f", "1"], "\u00e9x\n", "\u00e9x\n"),
    # Bytes, characters, and -n keeping characters whole.
    cut(["-b", "2-4"], "abcdef\n", "bcd\n"),
    cut(["-b", "1-5,2-3"], "abcdefgh\n", "abcde\n"),
    cut(["-b", "3-10,20-"], "0123456789abcdefghijklmnop\n", "23456789jklmnop\n"),
    cut(["-b", "1"], "\u00e9t\u00e9\n", b"\xc3\n"),
    cut(["-n", "-b", "1"], "\u00e9t\u00e9\n", "\n"),
    cut(["-n", "-b", "2"], "\u00e9t\u00e9\n", "\u00e9\n"),
    cut(["-n", "-b", "1-3"], "\u00e9t\u00e9\n", "\u00e9t\n"),
    cut(["-c", "1"], "\u00e9t\u00e9\n", "\u00e9\n"),
    cut(["-c", "2-"], "\u00e9t\u00e9\n", "t\u00e9\n"),
    cut(["-c", "1,3"], "\u20acx\U0001F600y\n", "\u20ac\U0001F600\n"),
    cut(["-c", "9"], "short\n", "\n"),
    # Positions never wrap; the largest end is the same as an open one.
    cut(["-b", "2-18446744073709551615"], "abc\n", "bc\n"),
    cut(["-b", "18446744073709551615"], "abc\n", "\n"),
    # The last line is cut and ended like the others; NULs pass.
    cut(["-b", "2-"], "ab\ncd", "b\nd\n"),
    cut(["-b", "1-3"], "a\0bc\n", "a\0b\n"),
    cut(["-c", "2-3", "-"], "abcd\n", "bc\n"),
    case(["cut", "-b", "1", "a", "-", "b"], files={"a": "xa\n", "b": "yb\n"}, stdin="zs\n",
         stdout="x\nz\ny\n"),
    # The last of -b, -c, -f decides; the lists add up.
    cut(["-b", "1", "-f", "3"], "a\tb\tc\n", "a\tc\n"),
    # List errors.
    cut(["-b", ""], "x\n", "", stderr="cut: empty list\n", status=1),
    *[cut(["-b", bad], "x\n", "", stderr=BAD, status=1)
      for bad in ["0", "3-2", "1,,2", "1a", "1,", ",1", "3-0", "-0", "1--3", "+2", "a",
                  "18446744073709551616", "1-18446744073709551616", "0-3"]],
    cut(["-d", "", "-f", "1"], "x\n", "", stderr="cut: empty delimiter\n", status=1),
    cut(["-d", "\\q", "-f", "1"], "x\n", "", stderr="cut: invalid escape sequence '\\q'\n", status=1),
    cut([], "x\n", "", stderr=USAGE, status=1),
    cut(["-x", "-b", "1"], "x\n", "", stderr=USAGE, status=1),
    cut(["-b"], "x\n", "", stderr=USAGE, status=1),
    case(["cut", "-b", "1", "missing", "a"], files={"a": "ab\n"}, stdout="a\n",
         stderr="cut: fopen missing: No such file or directory\n", status=1),
    case(["cut", "-b", "1", "d"], files={"d": {"dir": True}},
         stderr="cut: getline d: Is a directory\n", status=1),
    case(["cut", "-b", "1", "f"], files={"f": "ab\n"}, stdout_file="/dev/full",
         stderr="cut: ferror <stdout>: No space left on device\n", status=1),
    case(["cut", "-b", "1-", "f"], files={"f": "x" * 1000000 + "\n"}, stdout_file="/dev/full",
         stderr="cut: fwrite <stdout>: No space left on device\n", status=1),
    # Fed slowly through a pipe, each line reaches the next command before cut
    # waits for more.
    case(["sh", "-c", 'ln -s "$KOREL_BOX" cut && poll() { i=0; until eval "$1"; do i=$((i+1)); [ $i -gt 400 ] && return 1; sleep 0.025; done; }; : > out; { echo ab1; if poll "grep -q b1 out"; then echo ab2; else echo late; fi; } '
          '| ./cut -c 2- | cat > out; cat out'], binary="/bin/sh", stdout="b1\nb2\n", timeout=30),
]
