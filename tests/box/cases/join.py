from harness import case

USAGE = ("usage: join [-1 field] [-2 field] [-o list] [-e string] [-a | -v fileno] "
         "[-t delim] file1 file2\n")
F = {"a": "a 1\nb 2\nc 3\n", "b": "b x\nc y\nd z\n"}


def join(args, files, stdout, **kw):
    return case(["join"] + args, files=files, stdout=stdout, **kw)


CASES = [
    join(["a", "b"], F, "b 2 x\nc 3 y\n"),
    join(["-a", "1", "a", "b"], F, "a 1\nb 2 x\nc 3 y\n"),
    join(["-a1", "-a2", "a", "b"], F, "a 1\nb 2 x\nc 3 y\nd z\n"),
    join(["-v", "2", "a", "b"], F, "d z\n"),
    join(["-v", "1", "-v", "2", "a", "b"], F, "a 1\nd z\n"),
    # Runs of equal keys give every pair, file 1's lines outside.
    join(["a", "b"], {"a": "k 1\nk 2\n", "b": "k x\nk y\n"}, "k 1 x\nk 1 y\nk 2 x\nk 2 y\n"),
    join(["a", "b"], {"a": "j 0\nk 1\nk 2\nl 3\n", "b": "k x\nk y\nl z\n"},
         "k 1 x\nk 1 y\nk 2 x\nk 2 y\nl 3 z\n"),
    join(["-t", ":", "a", "b"], {"a": "a:b\n", "b": "a:c:d\n"}, "a:b:c:d\n"),
    join(["-t", ":", "a", "b"], {"a": "ab:1\n", "b": "ab:3\nab0:2\n"}, "ab:1:3\n"),
    # Leading blanks are skipped; trailing blanks give an empty last field.
    join(["a", "b"], {"a": "  k 1 \n", "b": "k 2\n"}, "k 1  2\n"),
    join(["-1", "2", "-2", "1", "a", "b"], {"a": "1 k\n", "b": "k 2\n"}, "k 1 2\n"),
    join(["-o", "1.2,2.2", "-e", "X", "a", "b"], {"a": "k\n", "b": "k y\n"}, "X y\n"),
    join(["-o", "0", "a", "b"], F, "b\nc\n"),
    join(["-o", "2.1 1.2\t0", "a", "b"], F, "b 2 b\nc 3 c\n"),
    join(["-o", "1.5", "a", "b"], F, "\n\n"),
    join(["-o", "1.x", "a", "b"], F, "", stderr="join: strtonum x: invalid\n", status=1),
    join(["-o", "1.2,,2.2", "a", "b"], F, "", stderr="join: : invalid format\n", status=1),
    join(["-o", "3.1", "a", "b"], F, "", stderr="join: 3.1: invalid format\n", status=1),
    join(["-o", "1.0", "a", "b"], F, "", stderr="join: strtonum 0: too small\n", status=1),
    # A line without its join field never pairs; file 1's goes first when both lack it.
    join(["-1", "2", "-2", "2", "-a", "1", "-a", "2", "a", "b"], {"a": "x\n", "b": "y\n"}, "x\ny\n"),
    join(["-2", "2", "-a", "1", "-a", "2", "a", "b"], {"a": "x\n", "b": "y\n"}, "y\nx\n"),
    join(["-a", "2", "a", "b"], {"a": "", "b": "p\nq\n"}, "p\nq\n"),
    join(["a", "b"], {"a": "ab 1\nabc 2\n", "b": "abc 3\n"}, "abc 2 3\n"),
    join(["a", "b"], {"a": "k\n", "b": "k\n"}, "k\n"),
    # An empty delimiter makes the whole line one field.
    join(["-t", "", "a", "b"], {"a": "x y\nz\n", "b": "x y\nz\n"}, "x y\nz\n"),
    join(["-t", "", "-o", "1.2", "-e", "E", "a", "b"], {"a": "w\n", "b": "w\n"}, "E\n"),
    join(["-t", "\\0", "a", "b"], {"a": "k\0one\n", "b": "k\0two\n"}, "k\0one\0two\n"),
    # A last line without a newline.
    join(["a", "b"], {"a": "k 1", "b": "k 2"}, "k 1 2\n"),
    join(["-a", "1", "a", "b"], {"a": "z 1", "b": "k 2\n"}, "z 1\n"),
    case(["join", "-", "b"], files=F, stdin="b 9\n", stdout="b 9 x\n"),
    # Standard input named twice: the two files take its lines in turn.
    case(["join", "-", "-"], stdin="a 1\na 2\nb 3\nb 4\n", stdout="a 1 2\nb 3 4\n"),
    join(["a"], F, "", stderr=USAGE, status=1),
    join(["-a", "3", "a", "b"], F, "", stderr=USAGE, status=1),
    join(["-1", "0", "a", "b"], F, "", stderr="join: strtonum 0: too small\n", status=1),
    join(["a", "missing"], F, "", stderr="join: fopen missing: No such file or directory\n", status=1),
    join(["d", "b"], dict(F, d={"dir": True}), "", stderr="join: getline: Is a directory\n", status=1),
    # A failed closing check is status 2.
    case(["join", "a", "b"], files=F, stdout_file="/dev/full",
         stderr="join: ferror <stdout>: No space left on device\n", status=2),
    case(["join", "a", "b"], files={"a": "k 1\n" * 100000, "b": "k 2\n"}, stdout_file="/dev/full",
         stderr="join: fwrite: No space left on device\n", status=1),
]
