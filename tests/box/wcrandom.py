"""wc against the one-character-at-a-time model, on random UTF-8 with invalid
bytes, fed through a pipe in random pieces so that block ends fall anywhere.

    python3 wcrandom.py BOX MODEL [CASES [SEED]]
"""

import random
import subprocess
import sys
import threading

PIECES = [b"a", b"word", b" ", b"\t", b"\n", b"\n\n", b"\x0b", b"\x1c", b"\xc2\xa0", b"\xe3\x80\x80",
          b"\xe2\x80\x83", b"\xef\xbf\xbd", b"\xff", b"\x80", b"\xc3", b"\xe2\x82", b"\xf0\x9f\x98",
          b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\xc0\x80", b"\xed\xa0\x80", b"\0"]


def feed(argv, data, rng):
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def writer():
        at = 0
        while at < len(data):
            n = rng.randint(1, 9000)
            proc.stdin.write(data[at:at + n])
            proc.stdin.flush()
            at += n
        proc.stdin.close()

    thread = threading.Thread(target=writer)
    thread.start()
    out = proc.stdout.read()
    thread.join()
    proc.wait()
    return out.split()


def main():
    box, model = sys.argv[1], sys.argv[2]
    cases = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    failed = 0
    for i in range(cases):
        data = b"".join(rng.choice(PIECES) for _ in range(rng.randint(0, 60000)))
        expected = subprocess.run([model], input=data, capture_output=True, check=True).stdout.split()
        counts = feed([box, "wc", "-lwm"], data, random.Random(i)) + \
            feed([box, "wc", "-c"], data, random.Random(i + 1000))
        if counts != expected:
            failed += 1
            with open(f"wcrandom-{i}.bin", "wb") as f:
                f.write(data)
            print(f"case {i}: wc gives {counts}, the model {expected} (input in wcrandom-{i}.bin)")
    print(f"{cases - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
