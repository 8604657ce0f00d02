# od: the types and sizes against a plain model of the printf formats, named
# characters against GNU od -v -t a, skips and limits across operands, the
# partial last line, failed operands, and the closing check.
import random
import shutil
import subprocess

from harness import case

USAGE = "usage: od [-bdosvx] [-A addressformat] [-E | -e] [-j skip] [-t outputformat] [file ...]\n"
NAMES = ("nul soh stx etx eot enq ack bel bs ht nl vt ff cr so si dle dc1 dc2 dc3 dc4 nak syn etb "
         "can em sub esc fs gs rs us sp").split()
ESCAPES = {0: "\\0", 7: "\\a", 8: "\\b", 9: "\\t", 10: "\\n", 11: "\\v", 12: "\\f", 13: "\\r"}


def unit(kind, size, chunk, big):
    if kind == "a":
        c = chunk[0] & 0x7F
        return " %3s" % (NAMES[c] if c <= 32 else "del" if c == 127 else chr(c))
    if kind == "c":
        b = chunk[0]
        return " %3s" % ESCAPES[b] if b in ESCAPES else " %3c" % chr(b) if 32 <= b <= 126 else " %3o" % b
    value = int.from_bytes(chunk, "big" if big else "little") & (2 ** 64 - 1)
    if kind == "d":
        bits = min(8 * size, 64)
        if value >= 2 ** (bits - 1):
            value -= 2 ** bits
        return " % *d" % (4 * size - 1, value)
    return " " + {"o": "%*o", "u": "%*d", "x": "%*x"}[kind] % (4 * size - 1, value)


def model(data, types=(("o", 4),), radix="o", big=False, start=0):
    """What the printf formats give: addresses "%07jo" and friends, one line per type."""
    length = 1
    for _, size in types:
        a, b = length, size
        while b:
            a, b = b, a % b
        length = length * size // a
    while length < 16:
        length *= 2
    address = {"o": "%07o", "d": "%07d", "x": "%07x"}
    out = []
    for at in range(0, len(data), length):
        line = data[at:at + length]
        for i, (kind, size) in enumerate(types):
            head = (" " if radix == "n" else address[radix] % (start + at)) if i == 0 else \
                (" " if radix == "n" else " " * 7)
            padded = line + bytes(size)
            fields = "".join(unit(kind, size, padded[u:u + size], big) for u in range(0, len(line), size))
            out.append(head + fields + "\n")
    out.append((" " if radix == "n" else address[radix] % (start + len(data))) + "\n")
    return "".join(out)


rng = random.Random(36)
DATA = rng.randbytes(1000)
ODD = rng.randbytes(61)
TEN = b"0123456789"


def gnu(options, data):
    if shutil.which("od") is None:
        return None
    return subprocess.run(["od", "-v"] + options, input=data, capture_output=True,
                          env={"LC_ALL": "C"}).stdout


CASES = [
    case(["od"], stdin="abcdefghijklmnopqrs",
         stdout="0000000     14430661141     15031663145     15432665151     16033667155\n"
                "0000020        34671161\n0000023\n"),
    case(["od"], stdin="", stdout="0000000\n"),
    case(["od", "-A", "n", "-t", "x1"], stdin="ab", stdout="   61  62\n \n"),
    case(["od", "-t", "x1z"], stdin="ab", stderr=USAGE, status=1),
    case(["od", "-t", "d1", "-t", "u1"], stdin=b"\xff", stdout="0000000  -1\n        255\n0000001\n"),
    case(["od", "-c"], stdin=b"a\n\0\x80", stdout="0000000   a  \\n  \\0 200\n0000004\n"),
    case(["od", "-t", "a"], stdin=b"\x8a", stdout="0000000  nl\n0000001\n"),
    case(["od", "-t", "xa"], stdin="abcd", stdout=model(b"abcd", (("x", 4), ("a", 1)))),
    case(["od", "-j", "3", "-N", "2", "-t", "c", "ten"], files={"ten": TEN},
         stdout="0000003   3   4\n0000005\n"),
    case(["od", "-t", "x1", "ten", "ten"], files={"ten": TEN}, stdout=model(TEN * 2, (("x", 1),))),
    case(["od", "-t", "c", "-t", "x1"], stdin=DATA[:40], stdout=model(DATA[:40], (("c", 1), ("x", 1)))),
    # A padded last unit, the sizes 3 and 9 (lines of 24 and 18 bytes), sign extension.
    case(["od", "-t", "d3", "-t", "x3"], stdin=ODD, stdout=model(ODD, (("d", 3), ("x", 3)))),
    case(["od", "-t", "o9", "-t", "u9"], stdin=ODD, stdout=model(ODD, (("o", 9), ("u", 9)))),
    case(["od", "-t", "d3"], stdin=b"\xff\xff\xff\x01\x00\x80", stdout="0000000          -1    -8388607\n0000006\n"),
    # -E changes only the byte order; the fields stay right-aligned.
    case(["od", "-E", "-t", "x2", "-t", "d4"], stdin=ODD, stdout=model(ODD, (("x", 2), ("d", 4)), big=True)),
    case(["od", "-e", "-t", "x2", "-t", "d4"], stdin=ODD, stdout=model(ODD, (("x", 2), ("d", 4)))),
    case(["od", "-E", "-t", "x2"], stdin="ab", stdout="0000000    6162\n0000002\n"),
    case(["od", "-t", "x2"], stdin="ab", stdout="0000000    6261\n0000002\n"),
    case(["od", "-bdosx"], stdin=ODD[:20],
         stdout=model(ODD[:20], (("o", 1), ("u", 2), ("o", 2), ("d", 2), ("x", 2)))),
    case(["od", "-t", "u8oL", "-A", "x"], stdin=DATA[:100], stdout=model(DATA[:100], (("u", 8), ("o", 8)), "x")),
    case(["od", "-A", "d", "-t", "dS"], stdin=DATA[:50], stdout=model(DATA[:50], (("d", 2),), "d")),
    # Skips and limits across two operands, the skip longer than the first.
    case(["od", "-j", "13", "-N", "4", "-t", "x1", "ten", "ten"], files={"ten": TEN},
         stdout="0000015  33  34  35  36\n0000021\n"),
    case(["od", "-j", "1K", "-t", "x1", "big"], files={"big": DATA * 2},
         stdout=model((DATA * 2)[1024:], (("x", 1),), start=1024)),
    case(["od", "-j", "1K", "-t", "x1"], stdin=DATA * 2, stdout=model((DATA * 2)[1024:], (("x", 1),), start=1024)),
    case(["od", "-j", "100", "ten"], files={"ten": TEN}),
    case(["od", "-N", "9223372036854775807", "-j", "2", "-c", "ten"], files={"ten": TEN},
         stdout=model(TEN[2:], (("c", 1),), start=2)),
    # A failed operand, last or not, costs none of the other bytes.
    case(["od", "-c", "ten", "missing"], files={"ten": TEN}, stdout=model(TEN, (("c", 1),)),
         stderr="od: open missing: No such file or directory\n", status=1),
    case(["od", "-c", "d", "ten"], files={"ten": TEN, "d": {"dir": True}}, stdout=model(TEN, (("c", 1),)),
         stderr="od: read d: Is a directory\n", status=1),
    case(["od", "-c", "ten", "-"], files={"ten": TEN}, stdin="ab", stdout=model(TEN + b"ab", (("c", 1),))),
    # Deliberately unlike GNU: octal 4-byte units by default, every line printed
    # (no "*" for repeats), no leading zeros in the fields.
    case(["od"], stdin=bytes(40), stdout=model(bytes(40))),
    case(["od", "-t", "x1"], stdin=b"\x01" * 32, stdout="0000000" + "   1" * 16 + "\n0000020" + "   1" * 16 +
         "\n0000040\n"),
    case(["od", "-A", "q"], stderr=USAGE, status=1),
    case(["od", "-j", "x"], stderr="od: parseoffset x: invalid suffix 'x'\n" + USAGE, status=1),
    case(["od", "-q"], stderr=USAGE, status=1),
    case(["od", "ten"], files={"ten": TEN}, stdout_file="/dev/full",
         stderr="od: ferror <stdout>: No space left on device\n", status=1),
]

ORACLE = gnu(["-t", "a"], DATA)
if ORACLE is not None:
    CASES.append(case(["od", "-t", "a"], stdin=DATA, stdout=ORACLE, name="od -t a against GNU od -v -t a"))
    CASES.append(case(["od", "-t", "a"], stdin=DATA, stdout=model(DATA, (("a", 1),)), name="od -t a model"))
