# split: pieces of lines and bytes, suffixes and their end, refused sizes and names,
# pieces that would overwrite the input, and pieces on a full file system.
from harness import case, Pattern

USAGE = "usage: split [-a num] [-b num[k|m|g] | -l num] [-d] [file [prefix]]\n"


def lines(first, last):
    return "".join(f"{i}\n" for i in range(first, last + 1))


def sh(script, **kw):
    """A shell line with the box linked as ./split (so messages say ./split)."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" split && ' + script], binary="/bin/sh", **kw)


BIG = "".join(f"{i:05d}\n" for i in range(50000))  # 300000 bytes, lines across blocks
DATA = {"data": "1\n2\n3\n"}

CASES = [
    case(["split"], stdin=lines(1, 2500),
         after={"xaa": lines(1, 1000), "xab": lines(1001, 2000), "xac": lines(2001, 2500), "xad": None}),
    case(["split", "-l", "1"], stdin="a\nb\nc\n", after={"xaa": "a\n", "xab": "b\n", "xac": "c\n", "xad": None}),
    case(["split", "-d", "-l", "1"], stdin="a\nb\nc\n", after={"x00": "a\n", "x01": "b\n", "x02": "c\n"}),
    case(["split", "-d", "-a", "3", "-l", "2", "-", "p-"], stdin="a\nb\nc\n", after={"p-000": "a\nb\n", "p-001": "c\n"}),
    # Exact boundaries make no empty last piece.
    case(["split", "-l", "2"], stdin="a\nb\nc\nd\n", after={"xaa": "a\nb\n", "xab": "c\nd\n", "xac": None}),
    case(["split", "-b", "1k"], stdin="z" * 2049,
         after={"xaa": "z" * 1024, "xab": "z" * 1024, "xac": "z", "xad": None}),
    case(["split", "-b", "1K"], stdin="z" * 2048, after={"xaa": "z" * 1024, "xab": "z" * 1024, "xac": None}),
    case(["split", "-b", "3"], stdin="ab\ncd\ne", after={"xaa": "ab\n", "xab": "cd\n", "xac": "e"}),
    # A last line without a newline goes into the current piece.
    case(["split", "-l", "2"], stdin="a\nb\nc", after={"xaa": "a\nb\n", "xab": "c", "xac": None}),
    case(["split", "-l", "5"], stdin="a\0b\nc", after={"xaa": "a\0b\nc"}),
    # An empty input makes no piece at all.
    case(["split"], stdin="", after={"xaa": None}),
    case(["split", "-b", "10"], stdin="", after={"xaa": None}),
    # Runs across the reader's blocks.
    case(["split", "-l", "1000", "in"], files={"in": BIG},
         after={"xaa": BIG[:6000], "xbx": BIG[49 * 6000:], "xby": None},
         check="cat x* | cmp - in"),
    case(["split", "-b", "100000", "in"], files={"in": BIG},
         after={"xaa": BIG[:100000], "xac": BIG[200000:], "xad": None}, check="cat x* | cmp - in"),
    # A line of 30 MB goes into its piece in a 30 MB address space.
    case(["split", "-l", "1"], stdin="y" * 30_000_000 + "\nz\n", limit_as="30000000", sanitized=False,
         check="test $(wc -c < xaa) = 30000001", after={"xab": "z\n", "xac": None}),
    case(["split", "-l", "9223372036854775807"], stdin=BIG, after={"xaa": BIG, "xab": None}),
    # The suffixes run out: the message names the name built from the counter's low digits.
    case(["split", "-a", "1", "-l", "1"], stdin=lines(1, 27), stderr="split: fopen: xa:\n", status=1,
         after={"xa": "1\n", "xz": "26\n"}),
    case(["split", "-a", "1", "-l", "1"], stdin=lines(1, 26), after={"xz": "26\n"}),
    case(["split", "-d", "-a", "1", "-l", "1"], stdin=lines(1, 11), stderr="split: fopen: x0:\n", status=1,
         after={"x0": "1\n", "x9": "10\n"}),
    case(["split", "-a", "0", "-l", "1"], stdin="a\nb\n", stderr="split: fopen: x:\n", status=1, after={"x": "a\n"}),
    case(["split", "-a", "0", "-", "only"], stdin="a\nb\n", after={"only": "a\nb\n"}),
    # Name lengths: prefix and suffix must stay below 256 bytes.
    case(["split", "-", "p" * 254], stdin="a\n", stderr="split: names cannot exceed 255 bytes\n", status=1),
    case(["split", "-a", "2147483647"], stdin="a\n", stderr="split: names cannot exceed 255 bytes\n", status=1),
    case(["split", "-a", "2147483647", "-", ""], stdin="a\n", stderr="split: names cannot exceed 255 bytes\n",
         status=1),
    case(["split", "-", "p" * 253], stdin="a\n", after={"p" * 253 + "aa": "a\n"}),
    # Sizes and operands.
    case(["split", "-b", "0"], stdin="a\n", stderr="split: size needs to be positive\n", status=1),
    case(["split", "-l", "0"], stdin="a\n", stderr="split: strtonum 0: too small\n", status=1),
    case(["split", "-b", "1q"], stdin="a\n", stderr="split: parseoffset 1q: invalid suffix 'q'\n", status=1,
         after={"xaa": None}),
    case(["split", "-b", "-1"], stdin="a\n", stderr="split: parseoffset -1: invalid value\n", status=1),
    case(["split", "-a", "-1"], stdin="a\n", stderr="split: strtonum -1: too small\n", status=1),
    case(["split", "-b", "2", "-l", "1"], stdin="abc\nd\n", after={"xaa": "abc\n", "xab": "d\n"}),
    case(["split", "-l", "1", "-b", "2"], stdin="abc\n", after={"xaa": "ab", "xab": "c\n"}),
    case(["split", "missing"], stderr="split: fopen missing: No such file or directory\n", status=1),
    case(["split", "a", "b", "c"], stderr=USAGE, status=1),
    case(["split", "-x"], stderr=USAGE, status=1),
    # A piece that cannot be created ends the run; the pieces before it stay.
    case(["split", "-l", "1"], stdin="a\nb\nc\n", files={"xab": {"dir": True}},
         stderr="split: 'xab': Is a directory\n", status=1, after={"xaa": "a\n", "xac": None}),
    case(["split", "-", "none/x"], stdin="a\n", stderr="split: 'none/xaa': No such file or directory\n",
         status=1),
    # An existing piece is emptied first.
    case(["split"], stdin="new\n", files={"xaa": "older and longer\n"}, after={"xaa": "new\n"}),
    # A piece that is the input is refused before it is truncated: by name, by a
    # hard or a symbolic link, and through standard input.
    case(["split", "xaa"], files={"xaa": "1\n2\n"}, stderr="split: 'xaa': would overwrite input\n",
         status=1, after={"xaa": "1\n2\n"}),
    case(["split", "-l", "1", "data"], files=DATA, setup="ln data xab",
         stderr="split: 'xab': would overwrite input\n", status=1,
         after={"data": "1\n2\n3\n", "xaa": "1\n", "xab": "1\n2\n3\n", "xac": None}),
    case(["split", "-l", "1", "data"], files=dict(DATA, xab={"symlink": "data"}),
         stderr="split: 'xab': would overwrite input\n", status=1,
         after={"data": "1\n2\n3\n", "xaa": "1\n", "xac": None}),
    sh("./split -l 1 < xab", files={"xab": "1\n2\n3\n"}, stderr="./split: 'xab': would overwrite input\n",
       status=1, after={"xaa": "1\n", "xab": "1\n2\n3\n", "xac": None}),
    sh("./split -l 1 - < data", files=dict(DATA, xac={"symlink": "data"}),
       stderr="./split: 'xac': would overwrite input\n", status=1,
       after={"data": "1\n2\n3\n", "xaa": "1\n", "xab": "2\n"}),
    # Pieces on a full file system: the closing check names the piece's place.
    case(["sh", "-c", "mkdir m && unshare -m sh -c 'mount -t tmpfs -o size=64k none m && "
          "head -c 200000 /dev/zero | \"$KOREL_BOX\" split -b 50000 - m/x; echo $?; "
          "ls m | tr \"\\n\" \" \"'"], binary="/bin/sh",
         stdout="1\nxaa xab xac xad ",
         stderr=Pattern(r"(split: ferror <file>: No space left on device\n)+"
                        r"split: ferror <outfile>: No space left on device\n")),
    case(["split", "-b", "10"], stdin="0123456789", stdout_file="/dev/full", after={"xaa": "0123456789"}),
]
