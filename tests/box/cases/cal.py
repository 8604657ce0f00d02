# cal: fixtures of the calendar's corners (the change of calendars in 1752,
# year 0, the largest year, leap rules), rows and columns, operands, and
# endless counts that stream.
from harness import case

USAGE = "usage: cal [-1 | -3 | -y | -n num] [-s | -m | -f num] [-c num] [[month] year]\n"

CASES = [
    case(["cal", "9", "1752"], stdout=(
        '   September 1752      \n'
        'Su Mo Tu We Th Fr Sa   \n'
        '       1  2 14 15 16   \n'
        '17 18 19 20 21 22 23   \n'
        '24 25 26 27 28 29 30   \n'
        '                       \n'
        '                       \n'
        '                       \n'
    )),
    case(["cal", "-f", "3", "9", "1752"], stdout=(
        '   September 1752      \n'
        'We Th Fr Sa Su Mo Tu   \n'
        '                   1   \n'
        ' 2 14 15 16 17 18 19   \n'
        '20 21 22 23 24 25 26   \n'
        '27 28 29 30            \n'
        '                       \n'
        '                       \n'
    )),
    case(["cal", "-m", "9", "1752"], stdout=(
        '   September 1752      \n'
        'Mo Tu We Th Fr Sa Su   \n'
        '    1  2 14 15 16 17   \n'
        '18 19 20 21 22 23 24   \n'
        '25 26 27 28 29 30      \n'
        '                       \n'
        '                       \n'
        '                       \n'
    )),
    case(["cal", "1", "0"], stdout=(
        '      January 0        \n'
        'Su Mo Tu We Th Fr Sa   \n'
        '             1  2  3   \n'
        ' 4  5  6  7  8  9 10   \n'
        '11 12 13 14 15 16 17   \n'
        '18 19 20 21 22 23 24   \n'
        '25 26 27 28 29 30 31   \n'
        '                       \n'
    )),
    case(["cal", "12", "2147483647"], stdout=(
        ' December 2147483647   \n'
        'Su Mo Tu We Th Fr Sa   \n'
        ' 1  2  3  4  5  6  7   \n'
        ' 8  9 10 11 12 13 14   \n'
        '15 16 17 18 19 20 21   \n'
        '22 23 24 25 26 27 28   \n'
        '29 30 31               \n'
        '                       \n'
    )),
    case(["cal", "2", "1900"], stdout=(
        '    February 1900      \n'
        'Su Mo Tu We Th Fr Sa   \n'
        '             1  2  3   \n'
        ' 4  5  6  7  8  9 10   \n'
        '11 12 13 14 15 16 17   \n'
        '18 19 20 21 22 23 24   \n'
        '25 26 27 28            \n'
        '                       \n'
    )),
    case(["cal", "2", "1700"], stdout=(
        '    February 1700      \n'
        'Su Mo Tu We Th Fr Sa   \n'
        '             1  2  3   \n'
        ' 4  5  6  7  8  9 10   \n'
        '11 12 13 14 15 16 17   \n'
        '18 19 20 21 22 23 24   \n'
        '25 26 27 28 29         \n'
        '                       \n'
    )),
    case(["cal", "2", "2000"], stdout=(
        '    February 2000      \n'
        'Su Mo Tu We Th Fr Sa   \n'
        '       1  2  3  4  5   \n'
        ' 6  7  8  9 10 11 12   \n'
        '13 14 15 16 17 18 19   \n'
        '20 21 22 23 24 25 26   \n'
        '27 28 29               \n'
        '                       \n'
    )),
    case(["cal", "-f", "6", "3", "2026"], stdout=(
        '     March 2026        \n'
        'Sa Su Mo Tu We Th Fr   \n'
        '    1  2  3  4  5  6   \n'
        ' 7  8  9 10 11 12 13   \n'
        '14 15 16 17 18 19 20   \n'
        '21 22 23 24 25 26 27   \n'
        '28 29 30 31            \n'
        '                       \n'
    )),
]


CASES += [
    # Rows of three, of four, of one; -c 0 counts as one.
    case(["sh", "-c", '"$KOREL_BOX" cal 2026 | awk \'END { print NR, length($0) }\''], binary="/bin/sh",
         stdout="32 69\n"),
    case(["sh", "-c", '"$KOREL_BOX" cal -c 4 2026 | awk \'END { print NR, length($0) }\''], binary="/bin/sh",
         stdout="24 92\n"),
    case(["sh", "-c", '"$KOREL_BOX" cal -y -c 1 2026 | awk \'END { print NR, length($0) }\''], binary="/bin/sh",
         stdout="96 23\n"),
    case(["sh", "-c", '"$KOREL_BOX" cal -c 0 -n 3 1 2026 | grep -c Su'], binary="/bin/sh", stdout="3\n"),
    case(["sh", "-c", '"$KOREL_BOX" cal -m 1 2026 | sed -n 2p'], binary="/bin/sh",
         stdout="Mo Tu We Th Fr Sa Su   \n"),
    # -3 with a month given starts there.
    case(["sh", "-c", '"$KOREL_BOX" cal -3 12 2026 | head -1'], binary="/bin/sh",
         stdout="    December 2026          January 2027           February 2027      \n"),
    # The months run on past the largest year of an operand, and a title too
    # long for its 20 columns is cut.
    case(["sh", "-c", '"$KOREL_BOX" cal -n 2 12 2147483647 | head -1'], binary="/bin/sh",
         stdout=" December 2147483647    January 2147483648    \n"),
    # Rows go out as they are made: an endless count ends with its reader, and a
    # row as wide as the largest count holds just the months there are.
    case(["sh", "-c", '"$KOREL_BOX" cal -n 9223372036854775807 1 2026 | head -1'], binary="/bin/sh",
         stdout="    January 2026           February 2026           March 2026        \n", timeout=10),
    case(["sh", "-c", '"$KOREL_BOX" cal -c 9223372036854775807 -n 2 1 2026 | head -1'], binary="/bin/sh",
         stdout="    January 2026           February 2026      \n", timeout=10),
    # Through a pipe today is not marked.
    case(["sh", "-c", '"$KOREL_BOX" cal | grep -c "$(printf "\\033")"'], binary="/bin/sh", stdout="0\n", status=1),
    case(["cal", "13", "2026"], stderr="cal: strtonum 13: too large\n", status=1),
    case(["cal", "0", "2026"], stderr="cal: strtonum 0: too small\n", status=1),
    case(["cal", "2147483648"], stderr="cal: strtonum 2147483648: too large\n", status=1),
    case(["cal", "-f", "7", "2026"], stderr="cal: strtonum 7: too large\n", status=1),
    case(["cal", "-n", "0"], stderr="cal: strtonum 0: too small\n", status=1),
    case(["cal", "1", "2", "3"], stderr=USAGE, status=1),
    case(["cal", "-x"], stderr=USAGE, status=1),
]
