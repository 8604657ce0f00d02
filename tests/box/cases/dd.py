# dd: blocks in and out, the block-size expressions, skip and seek, the
# conversions, and the outputs that refuse to seek or to take more.
from harness import case, Pattern

USAGE = "usage: dd [operand...]\n"
DATA = bytes(range(256)) * 4  # 1024 bytes
X1000 = b"x" * 1000


def rep(full_in, part_in, full_out, part_out):
    return f"{full_in}+{part_in} records in\n{full_out}+{part_out} records out\n"


# Pieces of 100 bytes with a pause between them: a pipe delivers them one by one.
PIECES = ("python3 -c 'import sys, time\n"
          "for i in range(5):\n"
          "    sys.stdout.buffer.write(b\"p\" * 100); sys.stdout.flush(); time.sleep(0.05)' | ")

CASES = [
    case(["dd"], stdin=b"", stderr=rep(0, 0, 0, 0)),
    case(["dd"], stdin=X1000, stdout=X1000, stderr=rep(1, 1, 1, 1)),
    case(["dd", "if=in", "of=out"], files={"in": DATA}, stderr=rep(2, 0, 2, 0), after={"out": DATA}),
    case(["dd", "bs=2x512", "if=in"], files={"in": DATA}, stdout=DATA, stderr=rep(1, 0, 1, 0)),
    case(["dd", "bs=1k", "if=in"], files={"in": DATA}, stdout=DATA, stderr=rep(1, 0, 1, 0)),
    case(["dd", "bs=2b", "if=in"], files={"in": DATA}, stdout=DATA, stderr=rep(1, 0, 1, 0)),
    # Direct copy: each piece of the pipe goes out as it came; gathered without bs.
    case(["sh", "-c", PIECES + '"$KOREL_BOX" dd bs=1k'], binary="/bin/sh",
         stdout=b"p" * 500, stderr=rep(0, 5, 0, 5)),
    case(["sh", "-c", PIECES + '"$KOREL_BOX" dd ibs=1k obs=1k'], binary="/bin/sh",
         stdout=b"p" * 500, stderr=rep(0, 5, 0, 1)),
    case(["dd", "count=0"], stdin=X1000, stderr=rep(0, 0, 0, 0)),
    case(["dd", "count=2", "ibs=1", "obs=10"], stdin=X1000, stdout=b"xx", stderr=rep(2, 0, 0, 1)),
    case(["dd", "ibs=10", "obs=4", "count=1"], stdin=X1000, stdout=b"x" * 10, stderr=rep(1, 0, 2, 1)),
    case(["dd", "conv=ucase,swab"], stdin=b"ab", stdout=b"BA", stderr=rep(0, 1, 0, 1)),
    case(["dd", "conv=lcase,ucase"], stdin=b"aBc", stdout=b"ABC", stderr=rep(0, 1, 0, 1)),
    case(["dd", "conv=lcase"], stdin=b"aBcD\xc4", stdout=b"abcd\xc4", stderr=rep(0, 1, 0, 1)),
    # Pairs inside each block; the odd last byte of a block stays.
    case(["dd", "conv=swab", "bs=5"], stdin=b"abcdefghij", stdout=b"badcegfihj", stderr=rep(2, 0, 2, 0)),
    case(["dd", "conv=sync", "ibs=8"], stdin=b"abc", stdout=b"abc" + b"\0" * 5, stderr=rep(0, 1, 0, 1)),
    case(["dd", "conv=sync,ucase", "bs=4"], stdin=b"abcdef", stdout=b"ABCDEF\0\0", stderr=rep(1, 1, 2, 0)),
    # seek: a regular file is cut there unless notrunc; the rest stays with it.
    case(["dd", "of=out", "seek=2", "obs=100"], stdin=b"hello", files={"out": X1000},
         stderr=rep(0, 1, 0, 1), after={"out": b"x" * 200 + b"hello"}),
    case(["dd", "of=out", "seek=2", "obs=100", "conv=notrunc"], stdin=b"hello", files={"out": X1000},
         stderr=rep(0, 1, 0, 1), after={"out": b"x" * 200 + b"hello" + b"x" * 795}),
    case(["dd", "of=/dev/null", "seek=1"], stdin=b"abc", stderr=rep(0, 1, 0, 1)),
    case(["sh", "-c", '{ echo abc | "$KOREL_BOX" dd seek=1; echo "status $?" >&2; } | cat'], binary="/bin/sh",
         stderr="dd: lseek: Illegal seek\nstatus 1\n"),
    case(["dd", "seek=9223372036854775807", "obs=2", "of=out"], files={"out": "keep"}, stdin=b"abc",
         stderr="dd: lseek: Value too large for defined data type\n", status=1, after={"out": "keep"}),
    case(["dd", "count=1"], stdin=b"abc", stdout_file="/dev/full",
         stderr="dd: write: No space left on device\n", status=1),
    # skip: from where the input stands, by lseek on a file, by reading on a pipe.
    case(["dd", "if=in", "skip=3", "bs=256"], files={"in": DATA}, stdout=DATA[768:], stderr=rep(1, 0, 1, 0)),
    case(["sh", "-c", '"$KOREL_BOX" dd bs=100 count=1 >/dev/null 2>&1; "$KOREL_BOX" dd skip=1 bs=100'],
         binary="/bin/sh", files={"in": DATA}, stdin=DATA, stdout=DATA[200:], stderr=rep(8, 1, 8, 1)),
    case(["sh", "-c", 'cat in | "$KOREL_BOX" dd skip=1 bs=1000'], binary="/bin/sh", files={"in": DATA},
         stdout=DATA[1000:], stderr=rep(0, 1, 0, 1)),
    case(["sh", "-c", 'cat in | "$KOREL_BOX" dd skip=5 bs=1000'], binary="/bin/sh", files={"in": DATA},
         stderr=rep(0, 0, 0, 0)),
    case(["dd", "if=in", "skip=9223372036854775807", "bs=2"], files={"in": DATA}, stderr=rep(0, 0, 0, 0)),
    # Operands.
    case(["dd", "x"], stderr=USAGE, status=1),
    case(["dd", "foo=1"], stderr="dd: unknown operand 'foo'\n" + USAGE, status=1),
    case(["dd", "conv=ucase,bogus"], stderr="dd: unknown conv flag 'bogus'\n", status=1),
    case(["dd", "count=-1"], stderr="dd: strtonum -1: too small\n", status=1),
    case(["dd", "if=missing"], stderr="dd: open missing: No such file or directory\n", status=1),
] + [
    # A bad size ends dd before anything is opened: the output keeps its bytes.
    case(["dd", "bs=" + size, "of=out"], files={"out": "keep"}, stdin=b"abc",
         stderr=f"dd: invalid block size expression '{size}'\n", status=1, after={"out": "keep"})
    for size in ["0", "1kx", "1m", "", "512k9", "9223372036854775808", "4294967296x4294967296", "1x0", "1K", "x1"]
] + [
    case(["dd", size + "=1kx1kx1kx1k", "of=out"], files={"out": "keep"}, stdin=b"abc",
         stderr="dd: malloc: out of memory\n", status=1, after={"out": "keep"}, sanitized=False)
    for size in ("bs", "ibs")
]
