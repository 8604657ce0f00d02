"""expand of unexpand -a's output against expand of the input, on random text
with blanks, tabs, backspaces and bytes that do not decode, at several tab lists:
converting blanks into tabs must never move a character.

    python3 layoutrandom.py BOX [CASES [SEED]]
"""

import random
import subprocess
import sys

PIECES = [b" ", b"  ", b"    ", b"\t", b"\t\t", b"\b", b"a", b"word", b"\n", b"\xc3\xa9",
          b"\xff", b"\xe2\x82", b"\xef\xbf\xbd", b"\r"]
TABLISTS = [None, "1", "2", "3", "8", "2,5", "4,8,12", "1,2,3", "3,7,20", "10"]


def run(box, argv, data):
    return subprocess.run([box] + argv, input=data, capture_output=True, check=True).stdout


def main():
    box = sys.argv[1]
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    failed = 0
    for i in range(cases):
        data = b"".join(rng.choice(PIECES) for _ in range(rng.randint(0, 80)))
        tabs = rng.choice(TABLISTS)
        t = ["-t", tabs] if tabs else []
        packed = run(box, ["unexpand", "-a"] + t, data)
        if run(box, ["expand"] + t, packed) != run(box, ["expand"] + t, data):
            failed += 1
            print(f"case {i}: tabs {tabs}: input {data!r} unexpands to {packed!r}")
    print(f"{cases - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
