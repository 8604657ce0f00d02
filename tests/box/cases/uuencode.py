# uuencode: both encodings checked against Python's binascii and base64 (and the
# base64 bodies against GNU base64 -w 60), the header's mode, usage, closing check.
import base64
import binascii
import random
import shutil
import subprocess

from harness import case, Pattern

SIZES = [0, 1, 2, 44, 45, 46, 1 << 20]
rng = random.Random(141)
DATA = {n: rng.randbytes(n) for n in SIZES}


def traditional(data, mode, name):
    body = b"".join(binascii.b2a_uu(data[i:i + 45], backtick=True) for i in range(0, len(data), 45))
    return b"begin %o %s\n" % (mode, name.encode()) + body + b"`\nend\n"


def base64text(data, mode, name):
    b = base64.b64encode(data)
    body = b"".join(b[i:i + 60] + b"\n" for i in range(0, len(b), 60))
    return b"begin-base64 %o %s\n" % (mode, name.encode()) + body + b"====\n"


def gnubody(data):
    if shutil.which("base64") is None:
        return None
    return subprocess.run(["base64", "-w", "60"], input=data, capture_output=True).stdout


CASES = []
for n, data in DATA.items():
    files = {"in": {"data": data, "mode": 0o640}}
    CASES += [
        case(["uuencode", "in", "out name"], files=files, stdout=traditional(data, 0o640, "out name")),
        case(["uuencode", "-m", "in", "out"], files=files, stdout=base64text(data, 0o640, "out")),
    ]
    body = gnubody(data)
    if body is not None:
        CASES.append(case(["uuencode", "-m", "in", "out"], files=files,
                          stdout=b"begin-base64 640 out\n" + body + b"====\n", name=f"base64 body of {n} bytes"))

CASES += [
    # Standard input: one operand is the name; "-" as the file reads it too. A pipe's
    # permission bits are those of the pipe.
    case(["uuencode", "name"], stdin=b"abc", stdout=traditional(b"abc", 0o600, "name")),
    case(["uuencode", "-m", "-", "name"], stdin=b"abc", stdout=base64text(b"abc", 0o600, "name")),
    # Only the permission bits are written.
    case(["uuencode", "in", "x"], files={"in": {"data": "", "mode": 0o4755}}, stdout=traditional(b"", 0o755, "x")),
    case(["uuencode", "missing", "x"], stderr="uuencode: fopen missing: No such file or directory\n", status=1),
    case(["uuencode", "d", "x"], files={"d": {"dir": True}}, stdout=Pattern(r"begin [0-7]+ x\n"),
         stderr="uuencode: 'd' read error: Is a directory\n", status=1),
    case(["uuencode"], stderr="usage: uuencode [-m] [file] name\n", status=1),
    case(["uuencode", "a", "b", "c"], stderr="usage: uuencode [-m] [file] name\n", status=1),
    case(["uuencode", "-x", "a"], stderr="usage: uuencode [-m] [file] name\n", status=1),
    case(["uuencode", "in", "x"], files={"in": "abc"}, stdout_file="/dev/full",
         stderr="uuencode: ferror <stdout>: No space left on device\n", status=1),
]
