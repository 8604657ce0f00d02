# sync: nothing to see but the status.
from harness import case

USAGE = "usage: sync\n"

CASES = [
    case(["sync"]),
    case(["sync", "--"]),
    case(["sync", "-x"], stderr=USAGE, status=1),
    case(["sync", "x"], stderr=USAGE, status=1),
]
