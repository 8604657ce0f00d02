# cksum: the check value, random inputs against a model of the CRC, names, warnings.
import random

from harness import case

def table():
    rows = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
            r &= 0xFFFFFFFF
        rows.append(r)
    return rows


TABLE = table()


def model(data):
    r = 0
    for b in data:
        r = ((r << 8) & 0xFFFFFFFF) ^ TABLE[b ^ (r >> 24)]
    n = len(data)
    while n:
        r = ((r << 8) & 0xFFFFFFFF) ^ TABLE[(n & 0xFF) ^ (r >> 24)]
        n >>= 8
    return (~r & 0xFFFFFFFF, len(data))


rng = random.Random(11)
# Short inputs, inputs around the folding paths' block sizes, and one of several reads.
SIZES = [1, 15, 16, 127, 128, 255, 256, 257, 1000, 4097, 65536 + 3, 300000]
RANDOM = {f"r{n}": rng.randbytes(n) for n in SIZES}

CASES = [
    case(["cksum"], stdin="123456789", stdout="930766865 9\n"),
    case(["cksum"], stdin="", stdout="4294967295 0\n"),
    case(["cksum", "-"], stdin="123456789", stdout="930766865 9 <stdin>\n"),
    case(["cksum"] + list(RANDOM), files=RANDOM,
         stdout="".join("%d %d %s\n" % (model(d) + (n,)) for n, d in RANDOM.items())),
    case(["cksum", "gone", "a", "d"], files={"a": "123456789", "d": {"dir": True}},
         stdout="930766865 9 a\n",
         stderr="cksum: open gone: No such file or directory\ncksum: read d: Is a directory\n", status=1),
    case(["cksum", "-x"], stderr="usage: cksum [file ...]\n", status=1),
    case(["cksum", "--", "a"], files={"a": ""}, stdout="4294967295 0 a\n"),
    case(["cksum", "a"], files={"a": "x"}, stdout_file="/dev/full",
         stderr="cksum: ferror <stdout>: No space left on device\n", status=1),
]
