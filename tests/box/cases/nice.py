# nice: the command runs with its niceness raised, clamped at the kernel's 19.
from harness import case

USER = "korel-test"
NICENESS = "cut -d' ' -f19 /proc/self/stat"  # fields after the command's ")" hold no blank


def niceness(args, expected, **kw):
    return case(["nice"] + args + ["sh", "-c", NICENESS], stdout=f"{expected}\n", **kw)


CASES = [
    niceness([], 10),
    niceness(["-n", "5"], 5),
    niceness(["-n5"], 5),
    niceness(["-n", "0"], 0),
    niceness(["-n", "20"], 19),
    # From niceness 15, +10 ends at 19.
    case(["sh", "-c", 'exec "$KOREL_BOX" nice -n 15 "$KOREL_BOX" nice sh -c "' + NICENESS + '"'],
         binary="/bin/sh", stdout="19\n"),
    case(["nice", "-n", "-30", "true"], stderr="nice: strtonum -30: too small\n", status=1),
    case(["nice", "-n", "21", "true"], stderr="nice: strtonum 21: too large\n", status=1),
    case(["nice"], stderr="usage: nice [-n inc] cmd [arg ...]\n", status=1),
    case(["nice", "-x", "true"], stderr="usage: nice [-n inc] cmd [arg ...]\n", status=1),
    # Without the right to lower it: a warning, and the command still runs.
    case(["nice", "-n", "-5", "sh", "-c", NICENESS + "; exit 3"], user=USER, stdout="0\n",
         stderr="nice: setpriority: Permission denied\n", status=3),
    case(["nice", "nosuchcommand"], stderr="nice: execvp nosuchcommand: No such file or directory\n", status=127),
]
