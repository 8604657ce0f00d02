# printf: reuse of the format, conversions and their warnings, escapes, "\c"
# and where it cuts, NULs, and the closing check.
from harness import case


def out(argv, stdout, status=0, stderr=b""):
    return case(["printf"] + argv, stdout=stdout, status=status, stderr=stderr)


CASES = [
    out(["%s\n", "a", "b", "c"], "a\nb\nc\n"),
    out(["%s %s\n", "a", "b", "c"], "a b\nc \n"),
    out(["x\n", "a", "b"], "x\n"),
    out(["%s|%s|\n", "1"], "1||\n"),
    out(["%d\n", "0x1f", "010", "'A", '"é', "'", " 7"], "31\n8\n65\n233\n0\n7\n"),
    out(["%d\n", "12abc"], "12\n", 1, "printf: %d 12abc: conversion error\n"),
    out(["%x\n", "zz"], "0\n", 1, "printf: %x zz: conversion error\n"),
    out(["%d\n", "99999999999999999999"], "9223372036854775807\n", 1,
        "printf: %d 99999999999999999999: out of range\n"),
    out(["%d|%u\n", "", "-1"], "0|18446744073709551615\n"),
    out(["%5.2f|%-5s|\n", "3.14159", "ab"], " 3.14|ab   |\n"),
    out(["%*d|%.*f|%5%|\n", "4", "7", "1", "2.25"], "   7|2.2|%|\n"),
    out(["%05d|%+d|% d|%#x|%o\n", "42", "5", "5", "255", "8"], "00042|+5| 5|0xff|10\n"),
    out(["%.3s|%e|%g\n", "abcdef", "1.5", "0.0001"], "abc|1.500000e+00|0.0001\n"),
    out(["%c%c|\n", "é", "xyz"], "éx|\n"),
    out(["%b\n", r"a\tb\0101"], "a\tbA\n"),
    # The shared decoder: four octal digits, and an invalid escape is fatal.
    out([r"\0101\101\x41"], "AAA"),
    out([r"\q"], "", 1, "printf: invalid escape sequence '\\q'\n"),
    # NULs inside the format are written; the walk goes by the decoded length.
    out([r"a\0b%s\n", "x"], b"a\0bx\n"),
    # "\c" ends the output only where an unescaped backslash is followed by c.
    out([r"a\cb"], "a"),
    out([r"a\\cb"], r"a\cb"),
    out([r"%s\c", "a", "b"], "a"),
    out(["%b", r"x\cy", "z"], "x"),
    out(["%b", r"C:\\code"], r"C:\code"),
    out(["%b%s", r"x\c", "y"], "x"),
    # After a warning, a "\c" in %b keeps the status 1.
    out(["%d%b", "1x", r"y\c"], "1y", 1, "printf: %d 1x: conversion error\n"),
    out(["%f", "x"], "", 1, "printf: x: not a real number\n"),
    out(["%q"], "", 1, "printf: Invalid format specifier 'q'.\n"),
    # A conversion cut off by the end of the format shows the terminating NUL.
    out(["a%"], "a", 1, b"printf: Invalid format specifier '\0'.\n"),
    out(["%5"], "", 1, b"printf: Invalid format specifier '\0'.\n"),
    out([""], ""),
    out([r"\c"], ""),
    case(["printf"], stderr="usage: printf format [arg ...]\n", status=1),
    case(["printf", "x"], stdout_file="/dev/full",
         stderr="printf: ferror <stdout>: No space left on device\n", status=1),
    case(["printf", "%b", r"x\c"], stdout_file="/dev/full",
         stderr="printf: ferror <stdout>: No space left on device\n", status=1),
]
