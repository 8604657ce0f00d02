# The common option scanner and the message core, through a utility built only
# into the tests (value option w, flag x, the -num form, allocation, exits).
import os
from harness import case, Pattern

DEMO = os.environ.get("KOREL_OPTDEMO", "korel-optdemo")
USAGE = "usage: demo [-x] [-w value] [-num] [-a bytes] [-v bytes] [-f] [operand ...]\n"


def demo(args, **kw):
    return case(["demo"] + args, binary=DEMO, **kw)


CASES = [
    demo(["-w7"], stdout="value w=7\n"),
    demo(["-w", "7"], stdout="value w=7\n"),
    demo(["-xw7"], stdout="flag x\nvalue w=7\n"),
    demo(["-xwx", "y"], stdout="flag x\nvalue w=x\noperand y\n"),
    demo(["-w", "--"], stdout="value w=--\n"),
    demo(["-w", "-x"], stdout="value w=-x\n"),
    demo(["-w", ""], stdout="value w=\n"),
    demo(["-w"], stderr=USAGE, status=1),
    demo(["-xw"], stdout="flag x\n", stderr=USAGE, status=1),
    demo(["--", "-x"], stdout="operand -x\n"),
    demo(["-", "-x"], stdout="operand -\noperand -x\n"),
    demo(["a", "-x"], stdout="operand a\noperand -x\n"),
    demo(["-x", "--", "--"], stdout="flag x\noperand --\n"),
    demo(["-x-y"], stdout="flag x\n", stderr=USAGE, status=1),
    demo(["-q"], stderr=USAGE, status=1),
    demo(["-:"], stderr=USAGE, status=1),
    demo(["-#"], stderr=USAGE, status=1),
    demo(["-5"], stdout="number 5\n"),
    demo(["-x5x", "a"], stdout="flag x\nnumber 5x\noperand a\n"),
    demo(["-12", "-3"], stdout="number 12\nnumber 3\n"),
    # Allocation failure: the prefix and the fixed message, status 1.
    demo(["-a", "100000000000"], limit_as="200000000", sanitized=False,
         stderr="demo: malloc: out of memory\n", status=1),
    demo(["-v", "100000000000"], limit_as="200000000", sanitized=False,
         stderr="demo: malloc: out of memory\n", status=1),
    demo(["-a", "16"], stdout="allocated 16\n"),
    # Late write errors.
    demo(["x"], stdout_file="/dev/full",
         stderr="demo: ferror <stdout>: No space left on device\n", status=1),
    demo(["-f"], stdout_file="/dev/full",
         stderr="demo: ferror <stdout>: No space left on device\n", status=1),
    # A standard stream that started closed and was never used is not a failure.
    demo([], stdin_closed=True),
]
