from harness import case

USAGE = "usage: strings [-a] [-n num] [-t format] [file ...]\n"
# Each run after four two-byte characters that stand alone: the run of four
# letters starts at byte 12.
AFTER = b"\xc3\xa9\x01" * 4 + b"abcd\x02" + b"x" * 20


def strings(args, stdin, stdout, **kw):
    return case(["strings"] + args, stdin=stdin, stdout=stdout, **kw)


CASES = [
    strings([], b"ab\0abcd\0abcde\x01xyz", "abcd\nabcde\n"),
    strings(["-n", "3"], b"ab\0abc\x7fqq", "abc\n"),
    strings(["-n", "1"], b"a\0b", "a\nb\n"),
    strings(["-a", "-n", "2"], b"\n\tab\t", "ab\n"),
    # Tabs and newlines end a run; a blank does not.
    strings([], b"one two\tthree\nfour", "one two\nthree\nfour\n"),
    strings([], "caf\u00e9s \u20ac\n", "caf\u00e9s \u20ac\n"),
    # Bytes that do not decode, and U+FFFD, neither end a run nor are printed.
    strings([], b"ab\xffcd\xef\xbf\xbd\n", "abcd\n"),
    strings(["-n", "5"], b"ab\xffcd\n", ""),
    strings(["-t", "d"], AFTER, "      12: abcd\n      17: " + "x" * 20 + "\n"),
    strings(["-t", "o"], AFTER, "      14: abcd\n      21: " + "x" * 20 + "\n"),
    strings(["-t", "x"], AFTER, "       c: abcd\n      11: " + "x" * 20 + "\n"),
    strings(["-tx"], b"\xe2\x82\xac\xe2\x82\xac\x01hello", "       7: hello\n"),
    strings(["-t", "q"], b"", "", stderr=USAGE, status=1),
    strings(["-t", ""], b"", "", stderr=USAGE, status=1),
    strings(["-n", "0"], b"", "", stderr="strings: strtonum 0: too small\n", status=1),
    # The run array grows with the run: the largest minimum costs nothing.
    strings(["-n", "9223372036854775807"], b"abcdefgh" * 1000, ""),
    strings([], b"x" * 300000 + b"\0yyyy", "x" * 300000 + "\nyyyy\n"),
    case(["strings", "a", "missing", "b"], files={"a": "aaaa", "b": "bbbb\n"},
         stdout="aaaa\nbbbb\n", stderr="strings: fopen missing: No such file or directory\n",
         status=1),
    case(["strings", "d"], files={"d": {"dir": True}}, stderr="fgetrune d: Is a directory\n",
         status=1),
    case(["strings"], stdin="abcdef\n", stdout_file="/dev/full",
         stderr="strings: ferror <stdout>: No space left on device\n", status=1),
    case(["strings"], stdin="abcdef\n" * 100000, stdout_file="/dev/full",
         stderr="fputrune <stdout>: No space left on device\n", status=1),
]
