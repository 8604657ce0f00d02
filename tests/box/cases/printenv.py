# printenv: the environment, or the values of the named variables.
from harness import case

USAGE = "usage: printenv [var ...]\n"
FULL = "printenv: ferror <stdout>: No space left on device\n"

CASES = [
    # No operands: the environment, one string a line, in its order.
    case(["sh", "-c", '"$KOREL_BOX" printenv > mine && /usr/bin/env > theirs && cmp mine theirs'], binary="/bin/sh"),
    case(["sh", "-c", 'exec /usr/bin/env -i A=1 B=x=y C= "$KOREL_BOX" printenv'], binary="/bin/sh",
         stdout="A=1\nB=x=y\nC=\n"),
    case(["printenv", "HOME"], stdout="{dir}\n"),
    case(["printenv", "B", "A"], env={"A": "1", "B": "2"}, stdout="2\n1\n"),
    case(["printenv", "A", "A"], env={"A": "1"}, stdout="1\n1\n"),
    case(["printenv", "E"], env={"E": ""}, stdout="\n"),
    case(["printenv", "HOME", "KOREL_UNSET"], env={"KOREL_UNSET": None}, stdout="{dir}\n", status=1),
    case(["printenv", "KOREL_UNSET", "HOME"], env={"KOREL_UNSET": None}, stdout="{dir}\n", status=1),
    case(["printenv", "KOREL_UNSET"], env={"KOREL_UNSET": None}, status=1),
    # A name holding "=" names no variable.
    case(["printenv", "A=1"], env={"A": "1"}, status=1),
    case(["printenv", "--", "HOME"], stdout="{dir}\n"),
    case(["printenv", "-x"], stderr=USAGE, status=1),
    case(["printenv"], stdout_file="/dev/full", stderr=FULL, status=2),
    case(["printenv", "HOME"], stdout_file="/dev/full", stderr=FULL, status=2),
    case(["printenv", "HOME", "KOREL_UNSET"], env={"KOREL_UNSET": None}, stdout_file="/dev/full", stderr=FULL,
         status=2),
]
