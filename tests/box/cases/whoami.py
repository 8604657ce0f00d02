# whoami: the effective user's name.
from harness import case

USAGE = "usage: whoami\n"

CASES = [
    case(["whoami"], stdout="root\n"),
    case(["whoami"], user="korel-test", stdout="korel-test\n"),
    case(["whoami"], user="54321", stderr="whoami: getpwuid 54321: no such user\n", status=1),
    case(["whoami", "--"], stderr=USAGE, status=1),
    case(["whoami", "x"], stderr=USAGE, status=1),
    case(["whoami"], stdout_file="/dev/full", stderr="whoami: ferror <stdout>: No space left on device\n", status=1),
]
