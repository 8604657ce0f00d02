# test and [: the expression chosen by the number of arguments, string and integer
# comparisons, file predicates, and the "[" forms.
from harness import case

USER = "korel-test"


def t(args, status, stderr="", **kw):
    return case(["test"] + args, status=status, stderr=stderr, **kw)


def b(args, status, stderr="", **kw):
    return case(["["] + args, status=status, stderr=stderr, **kw)


def bad(args, message, name="test"):
    return case([name] + args, status=2, stderr=f"{name}: {message}\n")


FILES = {"file": "data", "empty": "", "dir": {"dir": True}, "fifo": {"fifo": True},
         "link": {"symlink": "file"}, "dangling": {"symlink": "nowhere"},
         "exec": {"data": "", "mode": 0o755}, "none": {"data": "", "mode": 0o000},
         "suid": {"data": "", "mode": 0o4755}, "sgid": {"data": "", "mode": 0o2755},
         "sticky": {"dir": True, "mode": 0o1777}}

CASES = [
    # By the number of arguments: none, one (a string test), two, three, four.
    t([], 1),
    t([""], 1),
    *[t([word], 0) for word in ("x", "-n", "-z", "!", "-f", "=", "]", "(")],
    t(["!", "x"], 1),
    t(["!", ""], 0),
    t(["!", "-f"], 1),
    t(["-n", ""], 1),
    t(["-z", ""], 0),
    t(["-n", "x"], 0),
    t(["-z", "x"], 1),
    # "=" is found in the binary table before "!" negates.
    t(["!", "=", "x"], 1),
    t(["=", "=", "="], 0),
    t(["!", "=", "!"], 0),
    t(["!", "-z", ""], 1),
    t(["!", "-n", ""], 0),
    t(["a", "=", "a"], 0),
    t(["a", "!=", "a"], 1),
    t(["a", "=", "b"], 1),
    t(["!", "a", "=", "b"], 0),
    t(["!", "a", "=", "a"], 1),
    t(["!", "!", "-n", "x"], 0),
    bad(["a", "b", "c", "d"], "too many arguments"),
    bad(["!", "a", "b", "c", "d"], "too many arguments"),
    bad(["-y", "file"], "bad unary test -y"),
    bad(["a", "-y", "b"], "bad binary test -y"),
    bad(["!", "-y", "b"], "bad unary test -y"),
    # Integers as digit strings of any length.
    *[t([a, op, c], s) for a, op, c, s in [
        ("-007", "-lt", "5", 0), ("+0", "-eq", "-0", 0), ("000", "-eq", "0", 0),
        ("12345678901234567890123", "-gt", "1", 0), ("12345678901234567890123", "-gt", "12345678901234567890122", 0),
        ("-12345678901234567890123", "-lt", "-12345678901234567890122", 0), ("-2", "-lt", "-10", 1),
        ("10", "-gt", "9", 0), ("9", "-ge", "9", 0), ("9", "-le", "8", 1), ("-1", "-ne", "1", 0),
        ("-0", "-lt", "+0", 1), ("-1", "-lt", "0", 0), ("99999999999999999999999", "-ne", "99999999999999999999999", 1),
    ]],
    *[bad([a, "-eq", c], "expected integer operands") for a, c in [
        ("1", " 2"), ("", "1"), ("1x", "1"), ("-", "1"), ("1", "+"), ("1 ", "1"), ("0x1", "1")]],
    # Files: types, bits, sizes, access, links; never a message.
    *[t([op, path], s, files=FILES) for op, path, s in [
        ("-f", "file", 0), ("-f", "dir", 1), ("-f", "link", 0), ("-f", "missing", 1),
        ("-d", "dir", 0), ("-d", "file", 1), ("-p", "fifo", 0), ("-p", "file", 1),
        ("-h", "link", 0), ("-L", "link", 0), ("-h", "dangling", 0), ("-h", "file", 1),
        ("-e", "dangling", 1), ("-e", "file", 0), ("-e", "missing", 1),
        ("-s", "file", 0), ("-s", "empty", 1), ("-s", "missing", 1),
        ("-u", "suid", 0), ("-u", "file", 1), ("-g", "sgid", 0), ("-g", "suid", 1),
        ("-k", "sticky", 0), ("-k", "dir", 1), ("-x", "exec", 0), ("-x", "file", 1),
        ("-c", "/dev/null", 0), ("-c", "file", 1), ("-b", "/dev/null", 1), ("-S", "file", 1),
    ]],
    # Root reads and writes anything but executes only with an execute bit.
    t(["-r", "none"], 0, files=FILES),
    t(["-w", "none"], 0, files=FILES),
    t(["-x", "none"], 1, files=FILES),
    t(["-x", "dir"], 0, files=FILES),
    # The ordinary user goes by the bits.
    *[t([op, path], s, files=FILES, user=USER) for op, path, s in [
        ("-r", "none", 1), ("-w", "none", 1), ("-r", "file", 0), ("-x", "exec", 0), ("-e", "none", 0),
        ("-r", "/etc/shadow", 1), ("-w", "/", 1)]],
    case(["sh", "-c", 'python3 -c "import socket; socket.socket(socket.AF_UNIX).bind(\'sock\')" && '
          '"$KOREL_BOX" test -S sock && ! "$KOREL_BOX" test -f sock && "$KOREL_BOX" test -e sock'],
         binary="/bin/sh"),
    # A size past 32 bits, on a sparse file.
    t(["-s", "big"], 0, setup="truncate -s 4294967296 big"),
    # Same file, and modification times down to the nanosecond.
    t(["file", "-ef", "link"], 0, files=FILES),
    t(["file", "-ef", "exec"], 1, files=FILES),
    t(["file", "-ef", "missing"], 1, files=FILES),
    case(["sh", "-c", 'touch -d "2020-01-01 00:00:00.100000000" a && touch -d "2020-01-01 00:00:00.200000000" b && '
          'T="$KOREL_BOX test"; $T a -ot b && $T b -nt a && ! $T a -nt b && ! $T b -ot a && ! $T a -ot a && '
          '! $T a -nt missing && ! $T missing -nt a && ! $T a -ot missing && ! $T missing -ot a'],
         binary="/bin/sh"),
    # -t on descriptors: not terminals here; a bad number is an error.
    case(["sh", "-c", 'script -qec "\"$KOREL_BOX\" test -t 0 && echo in; \"$KOREL_BOX\" test -t 1 && echo out; '
          '\"$KOREL_BOX\" test -t 5 5</dev/null || echo five" /dev/null | tr -d "\\r"'],
         binary="/bin/sh", stdout="in\nout\nfive\n", name="-t on a terminal"),
    t(["-t", "0"], 1),
    t(["-t", "7"], 1),
    case(["test", "-t", "x"], status=2, stderr="test: strtonum x: invalid\n"),
    case(["test", "-t", "2147483648"], status=2, stderr="test: strtonum 2147483648: too large\n"),
    case(["test", "-t", "-1"], status=2, stderr="test: strtonum -1: too small\n"),
    # "[" needs its "]"; a bare "[" and a wrong last word are errors.
    b(["]"], 1),
    b(["x", "]"], 0),
    b(["", "]"], 1),
    b(["a", "=", "a", "]"], 0),
    b(["!", "a", "=", "b", "]"], 0),
    bad([], "no matching ]", name="["),
    bad(["x"], "no matching ]", name="["),
    bad(["a", "=", "a", "x"], "no matching ]", name="["),
    bad(["a", "b", "c", "d", "e", "]"], "too many arguments", name="["),
    case(["/usr/bin/["], status=2, stderr="/usr/bin/[: no matching ]\n"),
    case(["/usr/bin/[", "x", "]"], status=0),
    case(["korel-box", "[", "x", "]"], status=0),
    # Through the installed "[" link.
    case(["sh", "-c", 'ln -s "$KOREL_BOX" "[" && ./[ 3 -gt 2 ] && ! ./[ 3 -lt 2 ] && ./[ -d / ]'], binary="/bin/sh"),
]
