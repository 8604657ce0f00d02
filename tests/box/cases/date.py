# date: fixed instants in fixed zones, formats, the -d and operand errors, and
# setting the clock as an ordinary user (the refusal shows the parse passed).
from harness import case

USAGE = "usage: date [-u] [-d time] [+format | mmddHHMM[[CC]yy]]\n"
USER = "korel-test"
EPERM = "date: clock_settime: Operation not permitted\n"
EINVAL = "date: clock_settime: Invalid argument\n"

CASES = [
    # 2024-03-31 01:00 UTC: the hour the clocks go forward in Berlin.
    case(["date", "-d", "1711846800"], env={"TZ": "UTC0"}, stdout="Sun Mar 31 01:00:00 UTC 2024\n"),
    case(["date", "-d", "1711846799"], env={"TZ": "Europe/Berlin"}, stdout="Sun Mar 31 01:59:59 CET 2024\n"),
    case(["date", "-d", "1711846800"], env={"TZ": "Europe/Berlin"}, stdout="Sun Mar 31 03:00:00 CEST 2024\n"),
    case(["date", "-d", "1710054000", "+%e %j %Z %H"], env={"TZ": "America/New_York"}, stdout="10 070 EDT 03\n"),
    case(["date", "-d", "1710053999", "+%e %j %Z %H"], env={"TZ": "America/New_York"}, stdout="10 070 EST 01\n"),
    case(["date", "-u", "-d", "1711846800", "+%H"], env={"TZ": "Europe/Berlin"}, stdout="01\n"),
    case(["date", "-d", "0", "-u"], env={"TZ": "America/New_York"}, stdout="Thu Jan  1 00:00:00 UTC 1970\n"),
    case(["date", "+"], stdout="\n"),
    case(["date", "-d", "0", "-u", "+%%%n%t%Y"], stdout="%\n\t1970\n"),
    # Results larger than any first guess at a buffer come out whole.
    case(["date", "-d", "0", "-u", "+" + "%Y" * 275], stdout="1970" * 275 + "\n"),
    case(["date", "-d", "0", "-u", "+" + "x%Y" * 20000], stdout="x1970" * 20000 + "\n"),
    case(["date", "-d", "9223372036854775807"], stderr="date: localtime: Value too large for defined data type\n",
         status=1),
    case(["date", "-d", "-1"], stderr="date: strtonum -1: too small\n", status=1),
    case(["date", "-d", "12x"], stderr="date: strtonum 12x: invalid\n", status=1),
    case(["date", "+%Y", "+%m"], stderr=USAGE, status=1),
    case(["date", "-x"], stderr=USAGE, status=1),
    case(["date", "+%Y"], stdout_file="/dev/full", stderr="date: ferror <stdout>: No space left on device\n", status=1),
    # The clock: the refusal comes only once the operand was read whole.
    case(["date", "-u", "0102030405"], user=USER, stderr=EPERM, status=1),
    case(["date", "-u", "0101000069"], user=USER, stderr=EINVAL, status=1),
    case(["date", "-u", "0101000068"], user=USER, stderr=EPERM, status=1),
    case(["date", "-d", "0", "01010000"], env={"TZ": "Europe/Berlin"}, user=USER, stderr=EINVAL, status=1),
    case(["date", "-d", "0", "-u", "01010000"], user=USER, stderr=EPERM, status=1),
    case(["date", "-u", "010203042026"], user=USER, stderr=EPERM, status=1),
    case(["date", "-u", "130203041969"], user=USER, stderr=EPERM, status=1),
    case(["date", "-u", "0101000019"], user=USER, stderr=EPERM, status=1),
] + [
    case(["date", operand], user=USER, stderr=f"date: invalid date format: {operand}\n", status=1)
    for operand in ["123456789", "0102030a", "01020 03", "1", "0102030405060"]
]
