# seq: derived formats with and without -w, decimal steps (the lines GNU seq
# writes), -f and -s, negative operands, empty ranges and the closing check.
from harness import case


def lines(*values):
    return "".join(f"{v}\n" for v in values)


def out(argv, stdout, status=0, stderr=""):
    return case(["seq"] + argv, stdout=stdout, status=status, stderr=stderr)


def tenths(first, last):
    step = 1 if last >= first else -1
    return lines(*[f"{i / 10:.1f}" for i in range(first, last + step, step)])


USAGE = "usage: seq [-f fmt] [-s sep] [-w] [startnum [step]] endnum\n"

CASES = [
    out(["3"], lines(1, 2, 3)),
    out(["3", "1"], "", 1),
    out(["1", "0", "5"], "", 1),
    # Deliberate: an empty range is status 1.
    out(["5", "-1", "6"], "", 1),
    out(["1", "0.5", "2"], lines("1.0", "1.5", "2.0")),
    out(["0", "1e-1", "0.3"], lines("0.0", "0.1", "0.2", "0.3")),
    # Decimal steps both ways keep their last value.
    out(["0", "0.1", "1"], tenths(0, 10)),
    out(["1", "-0.1", "0"], tenths(10, 0)),
    out(["-1", "0.1", "1"], tenths(-10, 10).replace("-0.0", "-0.0")),
    out(["0", "0.01", "1"], lines(*[f"{i / 100:.2f}" for i in range(101)])),
    out(["0", "0.1", "0.3"], lines("0.0", "0.1", "0.2", "0.3")),
    out(["-w", "8", "10"], lines("08", "09", "10")),
    out(["-w", "-5", "5"], lines(-5, -4, -3, -2, -1, "00", "01", "02", "03", "04", "05")),
    out(["-w", "--", "-5", "-3"], lines(-5, -4, -3)),
    out(["-1", "1"], lines(-1, 0, 1)),
    out(["-.5", "1"], lines("-0.5", "0.5")),
    out(["-w", "0.5", "0.5", "2"], lines("0.5", "1.0", "1.5", "2.0")),
    out(["1", "3", "10"], lines(1, 4, 7, 10)),
    out(["-w", "998", "1001"], lines("0998", "0999", "1000", "1001")),
    out(["-s", ",", "3"], "1,2,3\n"),
    out(["-s", ", ", "1", "0.5", "2"], "1.0, 1.5, 2.0\n"),
    out(["-s", "", "3"], "123\n"),
    out(["-s", "\\n", "2"], "1\\n2\n"),
    out(["-f", "%g%%", "2"], lines("1%", "2%")),
    out(["-f", "%Lg", "1", "0.5", "2"], lines(1, 1.5, 2)),
    out(["-f", "[%05.1f]", "-1", "1"], lines("[-01.0]", "[000.0]", "[001.0]")),
    out(["-f", "%d", "2"], "", 1, "seq: %d: invalid format\n"),
    out(["-f", "%g %g", "2"], "", 1, "seq: %g %g: invalid format\n"),
    out(["-f", "x", "2"], "", 1, "seq: x: invalid format\n"),
    # A value that the step cannot move is written once.
    out(["inf", "inf"], lines("inf")),
    out(["1", "1e-30", "1.0000000000001"], lines("1." + "0" * 30)),
    out(["1e-2147483648"], "", 1, "seq: %.2147483648f: invalid format\n"),
    out(["x"], "", 1, "seq: x: not a real number\n"),
    out([], "", 1, USAGE),
    out(["1", "2", "3", "4"], "", 1, USAGE),
    out(["-q", "1"], "", 1, USAGE),
    case(["seq", "3"], stdout_file="/dev/full", stderr="seq: ferror <stdout>: No space left on device\n",
         status=1),
    case(["seq", "0", "0.5", "100000"], stdout_file="/dev/full",
         stderr="seq: ferror <stdout>: No space left on device\n", status=1),
]
