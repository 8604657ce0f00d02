# ed: scripted sessions on standard input, one table per group: addresses,
# commands with their defaults and dot, undo and rollback, s, g and v, writing
# files safely, the hang-up file and the signals.
from harness import case, Pattern

USAGE = "usage: ed [-s] [-p] [file]\n"
SIX = "one\ntwo\nthree\nfour\nfive\nsix\n"
ABC = "a\nb\nc\n"


def ed(script, stdout, status=0, text=SIX, args=None, **kw):
    files = kw.pop("files", {})
    files.setdefault("f", text)
    return case(["ed", "-s"] + (args or []) + ["f"], stdin=script, stdout=stdout, status=status,
                files=files, **kw)


CASES = [
    case(["ed", "-x"], stderr=USAGE, status=1),
    case(["ed", "a", "b"], stderr=USAGE, status=1),
    case(["ed", "f"], stdin="q\n", files={"f": ABC}, stdout="6\n"),
    case(["ed", "missing"], stdin="q\n", stdout="?\n", status=1),
    case(["ed"], stdin="a\nx\n.\nw out\nq\n", stdout="2\n", after={"out": "x\n"}),

    # Addresses and their errors.
    ed(",p\n", SIX),
    ed("1,3p\np\n", "one\ntwo\nthree\nthree\n"),
    ed("3,1p\n$+1p\n0p\n", "?\n?\n?\n", status=1),
    ed("2;+1p\n", "two\nthree\n"),
    ed(";p\n", "six\n"),
    ed("1\n\n\n", "one\ntwo\nthree\n"),
    ed("$\n\n", "six\n?\n", status=1),
    ed("-2p\n^p\n3+p\n", "four\nthree\nfour\n"),
    ed("2ka\n1d\n'ap\n'bp\n", "three\n?\n", status=1),
    ed("/f/p\n//p\n?o?p\n/zz/p\n", "four\nfive\nfour\n?\n", status=1),
    ed(",=\n=\n.=\n", "?\n6\n6\n", status=1),
    ed(",=\n", "1\n", text="x\n"),
    ed("H\n9p\n'.p\nh\n", "?\ninvalid address\n?\ninvalid mark character\ninvalid mark character\n", status=1),

    # Commands: default lines, suffixes, dot.
    ed("2a\nnew\n.\n.=\n,p\n", "3\none\ntwo\nnew\nthree\nfour\nfive\nsix\n", text=SIX),
    ed("0a\nfirst\n.\n1p\n", "first\n"),
    ed("0i\nzero\n.\n2i\nI\n.\n,n\n", "1\tzero\n2\tI\n3\tone\n", text="one\n"),
    ed("2,3c\nC\n.\n.=\n,p\n", "2\none\nC\nfour\nfive\nsix\n"),
    ed("2,5d\n.=\n,p\n", "2\none\nsix\n"),
    ed("$d\n.=\n", "5\n"),
    ed("dp\n", "five\n"),
    ed("1dp\n", "two\n"),
    ed("pn\n", "?\n", status=1),
    ed("1,3m5\n.=\n,p\n", "5\nfour\nfive\none\ntwo\nthree\nsix\n"),
    ed("5,6m1\n.=\n,p\n", "3\none\nfive\nsix\ntwo\nthree\nfour\n"),
    ed("2,3m2\n", "?\n", status=1),
    ed("2,4t3\n,p\n", "one\ntwo\nthree\ntwo\nthree\nfour\nfour\nfive\nsix\n"),
    ed("1,3t1\n.=\n,p\n", "4\none\none\ntwo\nthree\ntwo\nthree\nfour\nfive\nsix\n"),
    ed("$-1,$j\n.=\n,p\n", "5\none\ntwo\nthree\nfour\nfivesix\n"),
    ed("1,2j\n.=\n,p\n", "2\nonetwo\nthree\nfour\nfive\nsix\n"),
    ed("1,2n\n", "1\tone\n2\ttwo\n"),
    ed("1l\n", "a\\tb\\$\\\\\\x1$\n", text="a\tb$\\\x01\n"),
    ed("1z\n", "one\ntwo\nthree\nfour\nfive\n"),
    ed("2z2\n.=\n", "two\nthree\n4\n"),
    ed("$z\n", "?\n", status=1),
    ed("f\nf other\nf\n", "f\nother\n"),
    ed("!echo %\n!!\n", "echo f\nf\necho f\nf\n"),
    ed("P\nQ\n", "*"),
    ed("x\n", "?\n", status=1),
    ed("H\nx\n", "?\nunknown command\n", status=1),
    case(["ed", "f"], stdin="1d\nq\nq\n", files={"f": ABC}, stdout="6\n?\n", status=1),
    case(["ed", "-p", ">", "f"], stdin="1p\nQ\n", files={"f": ABC}, stdout="6\n>a\n>"),
    case(["ed", "f"], stdin="r f\n,p\nQ\n", files={"f": ABC}, stdout="6\n6\na\nb\nc\na\nb\nc\n"),
    ed("e g\n,p\n", "b\n", files={"g": "b\n"}),
    ed("1d\ne g\ne g\n,p\n", "?\nb\n", status=1, files={"g": "b\n"}),

    # Undo, and rollback of failing commands.
    ed(",d\n.=\nu\n.=\n,p\n", "0\n6\n" + SIX),
    ed("u\n", "?\n", status=1),
    ed("2d\nu\nu\n", "?\n", status=1),
    ed("2d\nu\n,p\n", SIX),
    ed("1,2m3\nu\n,p\n", SIX),
    ed("1,2t0\nu\n,p\n", SIX),
    ed("g/o/d\nu\n,p\n", SIX),
    # A global command that fails part way leaves the buffer as it was.
    ed("g/o/.+2d\n,p\n", "?\n" + SIX, status=1),
    ed("H\n1d\ns/zz/q/\n,p\n", "two\nthree\nfour\nfive\nsix\n"),

    # s: occurrences, &, \N, %, empty matches, anchors.
    ed("s/a/b/\np\n", "bab\n", text="aab\n"),
    ed("s/a/b/g\np\n", "bbb\n", text="aab\n"),
    ed("s/a/X/3\np\n", "aaXa\n", text="aaaa\n"),
    ed("s/a/b\n", "bab\n", text="aab\n"),
    ed("s/x/&&/\np\n", "axxb\n", text="axb\n"),
    ed("s/\\(a\\)\\(b\\)/\\2\\1/\np\n", "ba\n", text="ab\n"),
    ed("s/a/Q/\ns/b/%/\np\n", "QQ\n", text="ab\n"),
    ed("s/a/%/\n", "?\n", status=1, text="a\n"),
    ed("s/a/b/pg\n", "?\n", status=1, text="a\n"),
    ed("s/x*/-/g\np\n", "-a-b-\n", text="ab\n"),
    ed("s/^a/b/g\np\n", "baa\n", text="aaa\n"),
    ed("s/a$/b/g\np\n", "aab\n", text="aaa\n"),
    ed("s/[^ ]/X/g\np\n", "XX X\n", text="ab c\n"),
    ed("s/a$b/X/g\np\n", "XX\n", text="a$ba$b\n"),
    ed("g/^a/s//Y/g\np\n", "Yaa\n", text="aaa\n"),
    ed("s/\\(^a\\)/Y/g\np\n", "Yaa\n", text="aaa\n"),
    ed("s/a/b/\np\n", "xyz\n", text="xyz\n"),
    ed("1s/o/0/\n", "", text="one\n"),
    ed(",s/e/E/g\n.=\n,p\n", "5\nonE\ntwo\nthrEE\nfour\nfivE\nsix\n"),
    ed("s/\\//X/\np\n", "aXb\n", text="a/b\n"),
    ed("s|[|]|X|\np\n", "aXb\n", text="a|b\n"),

    # g, v, and the interactive G and V.
    ed("g/o/d\n,p\n", "three\nfive\nsix\n"),
    ed("v/o/d\n,p\n", "one\ntwo\nfour\n"),
    ed("g/i/\n", "five\nsix\n"),
    ed("g/e/s/e/E/\n,p\n", "onE\ntwo\nthrEe\nfour\nfivE\nsix\n"),
    ed("g/o/m0\n,p\n", "four\ntwo\none\nthree\nfive\nsix\n"),
    ed("g/^/m0\n,p\n", "six\nfive\nfour\nthree\ntwo\none\n"),
    ed("g/t/t.\n,p\n", "one\ntwo\ntwo\nthree\nthree\nfour\nfive\nsix\n"),
    ed("g/x/g/y/d\n", "?\n", status=1),
    ed("G/t/\np\n\n", "two\ntwo\nthree\n"),
    ed("V/e/\nd\n\nd\n,p\n", "two\nfour\nsix\none\nthree\nfour\nfive\n"),
    ed("g/zz/d\n", ""),
    ed("1,2g/./d\n,p\n", "three\nfour\nfive\nsix\n"),
    ed("/x/\n", "?\n", status=1, text=""),

    # The z rule: the last line is never written by z.
    ed("5z\n", "five\n"),
]
