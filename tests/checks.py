"""What the script-driven tests share: checks gathered and reported at the
end, and bounded polls stretched under the sanitizers."""

import os
import sys
import time

SANITIZED = os.environ.get("KOREL_SANITIZED") == "1"
# Everything is slower under the sanitizers.
SLOW = 4 if SANITIZED else 1

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def finish():
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)
    print("all passed")
    sys.exit(0)


def wait_for(predicate, timeout=5, interval=0.05):
    """The predicate's first true value within timeout (stretched by SLOW),
    else its value once more at the end."""
    deadline = time.time() + timeout * SLOW
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()
