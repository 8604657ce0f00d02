# md5sum and the SHA utilities: digests against hashlib, -b and -t, verifying
# check lists (good, FAILED, missing, malformed), the summaries and closing checks.
import hashlib

from harness import case, Pattern

UTILITIES = [("md5sum", "md5"), ("sha1sum", "sha1"), ("sha224sum", "sha224"),
             ("sha256sum", "sha256"), ("sha384sum", "sha384"), ("sha512sum", "sha512"),
             ("sha512-224sum", "sha512_224"), ("sha512-256sum", "sha512_256")]
# Lengths around both block sizes' padding boundaries, and one of several reads.
LENGTHS = [0, 1, 55, 56, 63, 64, 111, 112, 127, 128, 1000, 700001]


def data(length):
    return bytes((i * 37 + length) & 0xff for i in range(length))


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def line(algorithm, content, name):
    return f"{hashlib.new(algorithm, content).hexdigest()}  {name}\n"


CASES = []
for utility, algorithm in UTILITIES:
    files = {f"f{n}": data(n) for n in LENGTHS}
    CASES += [
        case([utility] + [f"f{n}" for n in LENGTHS], files=files,
             stdout="".join(line(algorithm, data(n), f"f{n}") for n in LENGTHS)),
        # No operand and "-" both read standard input under the name "<stdin>".
        case([utility], stdin=b"abc", stdout=line(algorithm, b"abc", "<stdin>")),
        case([utility, "-bt", "-"], stdin=b"", stdout=line(algorithm, b"", "<stdin>")),
        case([utility, "-x"], stderr=f"usage: {utility} [-c] [file ...]\n", status=1),
        # A list written by each utility verifies with the same utility.
        case(["sh", "-c", f'"$KOREL_BOX" {utility} a "b c" > list && "$KOREL_BOX" {utility} -bc list'],
             binary="/bin/sh", files={"a": "one", "b c": "two"}, stdout="a: OK\nb c: OK\n"),
    ]

CASES += [
    # Missing and unreadable operands are warned about; the others are still digested.
    case(["md5sum", "nofile", "a", "d"], files={"a": "x", "d": {"dir": True}},
         stdout=f"{md5('x')}  a\n",
         stderr="md5sum: open nofile: No such file or directory\nmd5sum: d: read error: Is a directory\n",
         status=1),
    # Verifying: upper case, 2N+1 digits, CRLF, blanks in names, stdin lists, -c -t.
    case(["md5sum", "-c", "-t"], files={"a": "x", "b c": "y", "e": "z"},
         stdin=f"{md5('x').upper()}  a\n{md5('y')}0  b c\r\n{md5('z')}  e",
         stdout="a: OK\nb c: OK\ne: OK\n"),
    case(["md5sum", "-c", "list"], files={"a": "x", "list": f"{md5('x')}  a\n"}, stdout="a: OK\n"),
    # FAILED, missing, malformed, each counted and summarised in a fixed order and wording.
    case(["md5sum", "-c", "list"],
         files={"a": "x", "b": "y",
                "list": f"{md5('x')}  a\n{md5('x')}  b\n{md5('x')}  gone\n{md5('x')} a\nnonsense\n"
                        f"{md5('x')}  b\n"},
         stdout="a: OK\nb: FAILED\nb: FAILED\n",
         stderr="md5sum: open gone: No such file or directory\n"
                "md5sum: 2 lines are improperly formatted\n"
                "md5sum: 1 listed file could not be read\n"
                "md5sum: 2 computed checksums did NOT match\n",
         status=1),
    # Pair by pair: a wrong byte before a malformed pair is FAILED, a malformed pair first
    # counts as malformed and prints nothing.
    case(["md5sum", "-c", "list"],
         files={"a": "x", "list": "f" + md5("x")[1:-1] + "z  a\n" + md5("x")[:2] + "zz" + "0" * 28 + "  a\n"},
         stdout="a: FAILED\n",
         stderr="md5sum: 1 lines are improperly formatted\nmd5sum: 1 computed checksums did NOT match\n",
         status=1),
    # Lists of another digest length: malformed, or FAILED where the lengths agree.
    case(["sh", "-c", '"$KOREL_BOX" sha224sum a > list; "$KOREL_BOX" sha512-224sum -c list'],
         binary="/bin/sh", files={"a": "x"}, stdout="a: FAILED\n",
         stderr="sha512-224sum: 1 computed checksums did NOT match\n", status=1),
    case(["sh", "-c", '"$KOREL_BOX" sha256sum a > list; "$KOREL_BOX" sha512-256sum -c list'],
         binary="/bin/sh", files={"a": "x"}, stdout="a: FAILED\n",
         stderr="sha512-256sum: 1 computed checksums did NOT match\n", status=1),
    case(["sha1sum", "-c", "list"], files={"a": "x", "list": f"{md5('x')}  a\n"},
         stderr="sha1sum: 1 lines are improperly formatted\n", status=1),
    # A listed directory cannot be read; the next line is still checked.
    case(["md5sum", "-c", "list"], files={"a": "x", "d": {"dir": True}, "list": f"{md5('x')}  d\n{md5('x')}  a\n"},
         stdout="a: OK\n",
         stderr="md5sum: d: read error: Is a directory\nmd5sum: 1 listed file could not be read\n", status=1),
    # A list that fails while it is read is no empty list.
    case(["md5sum", "-c", "d", "list"], files={"a": "x", "d": {"dir": True}, "list": f"{md5('x')}  a\n"},
         stdout="a: OK\n", stderr="md5sum: d: read error: Is a directory\n", status=1),
    case(["md5sum", "-c", "nolist"], stderr="md5sum: fopen nolist: No such file or directory\n", status=1),
    case(["sh", "-c", '"$KOREL_BOX" md5sum -c < d'], binary="/bin/sh", files={"d": {"dir": True}},
         stderr="md5sum: ferror <stdin>: Is a directory\n", status=1),
    # A failed write is reported and fails, in both modes.
    case(["md5sum", "a"], files={"a": "x"}, stdout_file="/dev/full",
         stderr="md5sum: ferror <stdout>: No space left on device\n", status=1),
    case(["md5sum", "-c", "list"], files={"a": "x", "list": f"{md5('x')}  a\n"}, stdout_file="/dev/full",
         stderr="md5sum: ferror <stdout>: No space left on device\n", status=1),
    # An unreadable file as an ordinary user.
    case(["md5sum", "-c", "list"], user="korel-test",
         files={"a": {"data": "x", "mode": 0o000}, "list": f"{md5('x')}  a\n"},
         stderr="md5sum: open a: Permission denied\nmd5sum: 1 listed file could not be read\n", status=1),
]
