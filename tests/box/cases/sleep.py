# sleep: whole seconds, from 0 to 4294967295.
from harness import case

USAGE = "usage: sleep num\n"

# How long one sleep takes, on the monotonic clock.
def timed(seconds, check):
    return ["python3", "-c",
            "import os, subprocess, sys, time\n"
            "t = time.monotonic()\n"
            f"r = subprocess.run([os.environ['KOREL_BOX'], 'sleep', '{seconds}'])\n"
            "d = time.monotonic() - t\n"
            f"print(r.returncode, {check})\n"]


CASES = [
    case(["sleep", "0"]),
    case(timed(0, "d < 1"), binary="/usr/bin/python3", stdout="0 True\n"),
    case(timed(1, "d >= 1"), binary="/usr/bin/python3", stdout="0 True\n"),
    # Stopped and continued, it still sleeps its whole time.
    case(["sh", "-c", '"$KOREL_BOX" sleep 1 & p=$!; kill -STOP $p; kill -CONT $p; wait $p; echo $?'],
         binary="/bin/sh", stdout="0\n"),
    case(["sleep", "--", "0"]),
    case(["sleep", "4294967296"], stderr="sleep: strtonum 4294967296: too large\n", status=1),
    case(["sleep", "--", "-1"], stderr="sleep: strtonum -1: too small\n", status=1),
    case(["sleep", "1s"], stderr="sleep: strtonum 1s: invalid\n", status=1),
    case(["sleep", ""], stderr="sleep: strtonum : invalid\n", status=1),
    # "-1" is an option to the common scanner, and an unknown one.
    case(["sleep", "-1"], stderr=USAGE, status=1),
    case(["sleep"], stderr=USAGE, status=1),
    case(["sleep", "1", "2"], stderr=USAGE, status=1),
]
