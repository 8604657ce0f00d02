from harness import case

USAGE = "usage: fold [-bs] [-w num | -num] [FILE ...]\n"
E = "\u00e9"


def fold(args, stdin, stdout, **kw):
    return case(["fold"] + args, stdin=stdin, stdout=stdout, **kw)


CASES = [
    fold(["-w", "5"], "abcdefghijkl\n", "abcde\nfghij\nkl\n"),
    fold(["-w", "5"], "abcde\n", "abcde\n"),
    fold(["-5"], "abcdefg\n", "abcde\nfg\n"),
    fold([], "x" * 85 + "\n", "x" * 80 + "\n" + "x" * 5 + "\n"),
    fold(["-w", "4"], "abcdef", "abcd\nef"),
    # -s breaks after the last blank; the rest is taken again.
    fold(["-s", "-w", "5"], "ab cde\n", "ab \ncde\n"),
    fold(["-s", "-w", "4"], "abcdefgh\n", "abcd\nefgh\n"),
    fold(["-s", "-w", "6"], "a b c d e f g\n", "a b c \nd e f \ng\n"),
    # Columns are characters; with -b bytes, and a character is never split.
    fold(["-w", "2"], E * 3 + "\n", E * 2 + "\n" + E + "\n"),
    fold(["-b", "-w", "3"], E * 3 + "\n", E + "\n" + E + "\n" + E + "\n"),
    fold(["-b", "-w", "4"], "a" + E * 2 + "\n", "a" + E + "\n" + E + "\n"),
    fold(["-b", "-w", "1"], E + "\n", E + "\n"),
    # A tab reaching the width starts the next line; at the start of a line it stays.
    fold(["-w", "8"], "abc\tde\n", "abc\n\t\nde\n"),
    fold(["-w", "9"], "abc\tde\n", "abc\td\ne\n"),
    fold(["-w", "4"], "\tabc\n", "\t\nabc\n"),
    fold(["-s", "-w", "5"], "ab\tcd\n", "ab\t\ncd\n"),
    # Carriage return and backspace never break a line.
    fold(["-w", "3"], "abc\rdefgh\n", "abc\rdef\ngh\n"),
    fold(["-w", "3"], "abc\b\bxyz\n", "abc\b\bxy\nz\n"),
    fold(["-w", "3"], "ab\bcdef\n", "ab\bcd\nef\n"),
    fold(["-b", "-w", "3"], "abc\rd\n", "abc\n\rd\n"),
    # A literal U+FFFD is text; bytes that do not decode end fold, what was
    # written before staying written.
    fold(["-w", "2"], "ab\ufffdcd\n", "ab\n\ufffdc\nd\n"),
    fold(["-w", "3"], b"abcdefgh\xff\n", "abc\ndef\n",
         stderr="fold: charntorune: <stdin>: invalid utf\n", status=1),
    fold(["-w", "3"], b"ab\xe2\x82", "", stderr="fold: charntorune: <stdin>: invalid utf\n", status=1),
    fold(["-w", "3"], b"ab\xe2\x82\n", "", stderr="fold: charntorune: <stdin>: invalid utf\n", status=1),
    case(["fold", "-w", "2", "f"], files={"f": b"\xc3("}, status=1,
         stderr="fold: charntorune: f: invalid utf\n"),
    fold(["-0"], "x\n", "", stderr="fold: illegal width value, too small\n", status=1),
    fold(["-w", "0"], "x\n", "", stderr="fold: strtonum 0: too small\n", status=1),
    fold(["-2147483648"], "x\n", "", stderr="fold: strtonum 2147483648: too large\n", status=1),
    fold(["-w", "9223372036854775807"], "abc\n", "abc\n"),
    fold(["-x"], "", "", stderr=USAGE, status=1),
    fold(["-w", "3", "-", "-"], "abcd\n", "abc\nd\n"),
    case(["fold", "-w", "3", "a", "missing", "b"], files={"a": "1234\n", "b": "xy\n"},
         stdout="123\n4\nxy\n", stderr="fold: fopen missing: No such file or directory\n", status=1),
    case(["fold", "d"], files={"d": {"dir": True}}, stderr="fold: getline d: Is a directory\n",
         status=1),
    case(["fold"], stdin="x\n", stdout_file="/dev/full",
         stderr="fold: ferror <stdout>: No space left on device\n", status=1),
    case(["fold", "-w", "3"], stdin="abcdefgh\n" * 100000, stdout_file="/dev/full",
         stderr="fold: fwrite <stdout>: No space left on device\n", status=1),
]
