from harness import case

USAGE = "usage: sort [-Cbcdfimnru] [-o outfile] [-t delim] [-k def]... [file ...]\n"


# About 4 MB of lines with many repeated keys.
BIG = ("awk 'BEGIN { srand(7); for (i = 0; i < 300000; i++)"
       " printf \"%x %d %s\\n\", int(rand() * 40000), int(rand() * 2000) - 1000,"
       " substr(\"abcdefgh\", 1 + int(rand() * 8)) }' > big")


LONG = "head -c 200000000 /dev/zero | tr '\\0' a; echo"


def sort(args, stdin="", stdout="", **kw):
    return case(["sort"] + args, stdin=stdin, stdout=stdout, **kw)


def keyerror(definition, message):
    return sort(["-k", definition], stderr=f"sort: {message}\n", status=2)


SHORTOFMEMORY = """
failed=0
for mb in 10 20 30 40 50 60 80 120; do
    cp orig f
    if prlimit --as=${mb}000000 "$KOREL_BOX" sort -o f f 2> err; then
        cmp -s f sorted || { echo "$mb MB: wrong output"; exit 1; }
    else
        failed=1
        cmp -s f orig || { echo "$mb MB: f changed"; exit 1; }
        [ "$(wc -l < err)" = 1 ] || { echo "$mb MB: messages:"; cat err; exit 1; }
    fi
done
[ $failed = 1 ] && echo ok
"""

CASES = [
    # Whole lines, byte by byte; a last line without a newline gets one.
    sort([], "b\na\nc\n", "a\nb\nc\n"),
    sort([], "b\na", "a\nb\n"),
    sort([], "", ""),
    sort([], "ab\na\nab\x01\n\n", "\na\nab\nab\x01\n"),
    sort([], b"a\x00b\na\x00a\n\xff\n\xc3\xa9\n", b"a\x00a\na\x00b\n\xc3\xa9\n\xff\n"),
    sort(["-m"], "b\na\n", "a\nb\n"),
    sort(["-r"], "a\nc\nb\n", "c\nb\na\n"),
    sort(["f", "-", "g"], "2\n", "1\n2\n3\n4\n", files={"f": "4\n1", "g": "3\n"}),
    sort(["--", "-x"], "", "a\nb\n", files={"-x": "b\na\n"}),

    # Numbers are read as strtod reads them; no number is 0; ties by whole line.
    sort(["-n"], "10\n9\n-1\n1.5\n", "-1\n1.5\n9\n10\n"),
    sort(["-n"], "x\n-1\n1\n", "-1\nx\n1\n"),
    sort(["-n"], "1e3\n999\n0x10\n15\n", "15\n0x10\n999\n1e3\n"),
    sort(["-n"], "  5\n4\n+3\n", "+3\n4\n  5\n"),
    sort(["-n"], "2 b\n2 a\n1 z\n-0\n0\n", "-0\n0\n1 z\n2 a\n2 b\n"),
    sort(["-nr"], "2 a\n2 b\n1 z\n", "2 b\n2 a\n1 z\n"),
    sort(["-n"], "0.1\n0.10000000000000001\n0.09999999999999999\n",
         "0.09999999999999999\n0.1\n0.10000000000000001\n"),
    sort(["-n"], "12345678901234567890\n12345678901234567889\n1.5e-400\n-inf\n",
         "-inf\n1.5e-400\n12345678901234567889\n12345678901234567890\n"),
    # NaN sorts below every number, so that the order stays consistent.
    sort(["-n"], "b\nnan\n1\n-inf\na\nNAN\n", "NAN\nnan\n-inf\na\nb\n1\n"),

    # Global modifiers reach only the keys defined after them.
    sort(["-n", "-k", "2"], "x 10\ny 9\n", "y 9\nx 10\n"),
    sort(["-k", "2", "-n"], "x 10\ny 9\n", "x 10\ny 9\n"),
    sort(["-k", "2", "-r"], "b 1\na 1\nc 0\n", "c 0\nb 1\na 1\n"),
    sort(["-r", "-k", "2"], "b 1\na 1\nc 0\n", "b 1\na 1\nc 0\n"),
    sort(["-b"], " b\na\n", " b\na\n"),
    sort(["-b", "-k2"], "x   b\ny a\n", "y a\nx   b\n"),

    # Fields and characters.
    sort(["-k2"], "x   b\ny a\n", "x   b\ny a\n"),
    sort(["-k2b"], "x   b\ny a\n", "y a\nx   b\n"),
    sort(["-k3,2"], "b x y\na z w\n", "a z w\nb x y\n"),
    sort(["-k5"], "b\na\n", "a\nb\n"),
    sort(["-k2,2", "-k1,1"], "b 1\na 2\nc 1\n", "b 1\nc 1\na 2\n"),
    sort(["-k2.2,2.3"], "a xbz\nb xba\n", "a xbz\nb xba\n"),
    sort(["-k2.2,2.4"], "a xbz\nb xba\n", "b xba\na xbz\n"),
    sort(["-k2.2b,2.2b"], "a   yb\nb x\n", "b x\na   yb\n"),
    sort(["-k1.2"], "\u00e9a\nxb\n", "\u00e9a\nxb\n"),       # characters, not bytes
    sort(["-k1.2,1.2"], "\u00e9b\n\u00e0a\n", "\u00e0a\n\u00e9b\n"),
    sort(["-k", "9223372036854775807"], "b x\na y\n", "a y\nb x\n"),
    sort(["-k", "1.9223372036854775807"], "b\na\n", "a\nb\n"),
    sort(["-k", "2,9223372036854775807"], "b 2 y\na 2 x\n", "a 2 x\nb 2 y\n"),
    sort(["-k", "99999999999999999999999"], "b\na\n", "a\nb\n"),

    sort(["-k2r"], "a 1\nb 1\nc 2\n", "c 2\na 1\nb 1\n"),
    sort(["-k1,1.4"], "ab d\nab c\n", "ab c\nab d\n"),

    # Delimiters, with escapes, several bytes long.
    sort(["-t:", "-k2"], "a:2\nb:1\n", "b:1\na:2\n"),
    sort(["-t", "\\t", "-k2"], "a\t2\nb\t1\n", "b\t1\na\t2\n"),
    sort(["-t", "ab", "-k2"], "xab2\nyab1\nzb0\n", "zb0\nyab1\nxab2\n"),
    sort(["-t", ",", "-k2n"], "a,10\nb,9\nc\n", "c\nb,9\na,10\n"),
    sort(["-t", ",", "-k", "2,2"], "a,b,2\na,b,1\nz,a\n", "z,a\na,b,1\na,b,2\n"),
    sort(["-t", "\\n", "-k2"], "b\na\n", "a\nb\n"),
    sort(["-t:", "-k2,2"], "a:c:a\na::b\n", "a::b\na:c:a\n"),
    sort(["-t:", "-k3"], "a::b\na:c:a\n", "a:c:a\na::b\n"),
    sort(["-t", "ab", "-k1,1"], "xab2\nwab3\n", "wab3\nxab2\n"),
    sort(["-t", ""], "a\n", stderr="sort: empty delimiter\n", status=1),
    sort(["-t", "\\q"], "a\n", stderr="sort: invalid escape sequence '\\q'\n", status=1),

    # Case folding, dictionary order, printable characters, all by code point.
    sort(["-f"], "b\nA\na\nB\n", "A\na\nB\nb\n"),
    sort(["-f"], "\u00e9\n\u00c9\nf\n", "f\n\u00c9\n\u00e9\n"),
    sort(["-d"], "a.b\nab\nac\n", "a.b\nab\nac\n"),
    sort(["-du"], "ab\na.b\n", "a.b\n"),
    sort(["-du"], "a.\na\n", "a\n"),
    sort(["-iu"], "a\x01b\nab\n", "a\x01b\n"),
    sort(["-d"], "b\n#c\n", "b\n#c\n"),
    sort(["-fu"], "a\nA\n", "A\n"),
    sort(["-fru"], "a\nA\n", "a\n"),

    # -u keeps, of each run of equal keys, the first line in whole-line order.
    sort(["-u"], "b\na\nb\na\n", "a\nb\n"),
    sort(["-u", "-k2,2"], "b 1\na 1\nc 2\n", "a 1\nc 2\n"),
    sort(["-r", "-u", "-k2"], "a 1\nb 1\n", "b 1\n"),
    sort(["-nu"], "1\n01\n1.0\n", "01\n"),

    # Check mode.
    sort(["-c"], "a\nb\n"),
    sort(["-c"], "b\na\n", stderr="sort: disorder <stdin>: a\n", status=1),
    sort(["-C"], "b\na\n", status=1),
    sort(["-c"], "", ""),
    sort(["-cu"], "a\na\n", stderr="sort: disorder <stdin>: a\n", status=1),
    sort(["-c"], "a\na\n"),
    sort(["-cu"], "a\nab"),     # the last character stays in the key without a newline
    sort(["-c"], "b\na", stderr="sort: disorder <stdin>: a", status=1),
    sort(["-c", "-k2"], "x 1\na 2\n"),
    sort(["-c", "-n"], "10\n9\n", stderr="sort: disorder <stdin>: 9\n", status=1),
    sort(["-c", "-f"], "a\nB\n"),
    sort(["-c", "f", "g"], files={"f": "a\nc\n", "g": "b\n"},
         stderr="sort: disorder g: b\n", status=1),
    sort(["-c", "f", "g"], files={"f": "b\na\n", "g": "d\nc\n"},
         stderr="sort: disorder f: a\nsort: disorder g: c\n", status=1),
    sort(["-c", "d"], files={"d": {"dir": True}},
         stderr="sort: getline: Is a directory\n", status=2),
    sort(["-C", "f", "missing"], files={"f": "b\na\n"},
         stderr="sort: fopen missing: No such file or directory\n", status=2),

    # Output files: read all input first, and check the close.
    sort(["-o", "out", "in"], files={"in": "b\na\n"}, after={"out": "a\nb\n"}),
    sort(["-o", "f", "f"], files={"f": "b\nc\na\n"}, after={"f": "a\nb\nc\n"}),
    sort(["-of", "f", "g"], files={"f": "b\n", "g": "a\n"}, after={"f": "a\nb\n"}),
    sort(["-o", "/nonexistent/x"], "a\n",
         stderr="sort: fopen /nonexistent/x: No such file or directory\n", status=1),
    sort(["-o", "/dev/full"], "a\n",
         stderr="sort: ferror /dev/full: No space left on device\n", status=2),
    sort([], "a\n", stdout_file="/dev/full",
         stderr="sort: ferror <stdout>: No space left on device\n", status=2),

    # Inputs that cannot be read.
    sort(["missing"], stderr="sort: fopen missing: No such file or directory\n", status=2),
    sort(["d", "f"], files={"d": {"dir": True}, "f": "b\na\n"}, stdout="a\nb\n",
         stderr="sort: ferror d: Is a directory\n", status=2),

    # Inputs large enough to be sorted on several threads, against the plain
    # byte order of the system's own sort.
    sort(["-o", "out", "big"], setup=BIG, check="LC_ALL=C sort big | cmp - out"),
    sort(["-o", "out", "-k2n", "-r", "big"], setup=BIG,
         check="LC_ALL=C sort -k2n -r big | cmp - out"),
    sort(["-u", "-o", "out", "big"], setup=BIG, check="LC_ALL=C sort -u big | cmp - out"),
    # One line of 200 MB among short ones: sampling the input for the threads
    # looks for each newline once, not once for every sample point in the line.
    sort(["-o", "out", "long"], setup=f"{{ echo b; {LONG}; echo a; }} > long",
         check=f"{{ echo a; {LONG}; echo b; }} | cmp - out", timeout=6, sanitized=False),

    # sort -o f f short of memory: at every limit the file is either sorted or as it
    # was, with one message; some limit in the range must make it fail.
    case(["sh", "-c", SHORTOFMEMORY], binary="/bin/sh", stdout="ok\n", timeout=60, sanitized=False,
         setup="python3 -c 'import random\n"
               "r = random.Random(5)\n"
               "print(\"\\n\".join(\"\".join(r.choice(\"abcdefghij \") for _ in range(r.randint(10, 90)))"
               " for i in range(300000)))' > orig && LC_ALL=C sort orig > sorted",
         name="sort -o f f short of memory"),

    # Key definitions and options.
    keyerror("0", "invalid start column in key definition"),
    keyerror("", "invalid start column in key definition"),
    keyerror("B", "invalid start column in key definition"),
    keyerror("1.0", "invalid start character in key definition"),
    keyerror("1.", "invalid start character in key definition"),
    keyerror("1x", "invalid start flags in key definition"),
    keyerror("1B", "invalid start flags in key definition"),
    keyerror("1,-1", "invalid end column in key definition"),
    keyerror("1,1.-1", "invalid end character in key definition"),
    keyerror("1,2x", "invalid end flags in key definition"),
    keyerror("1:", "invalid key definition"),
    keyerror("1,2:", "invalid key definition"),
    keyerror("1.1b,2.1bn.", "invalid key definition"),
    sort(["-k1,0", "-k1,1.0"], "b\na\n", "a\nb\n"),
    sort(["-x"], stderr=USAGE, status=2),
    sort(["-k"], stderr=USAGE, status=2),
    sort(["-o"], stderr=USAGE, status=2),
    sort(["-t"], stderr=USAGE, status=2),
]
