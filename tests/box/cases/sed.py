# sed: the script compiler (options, addresses, commands, arguments, errors)
# and the execution cycle (ranges, branches, hold space, queue, w and r files).
from harness import case, Pattern

USAGE = ("usage: sed [-nrE] script [file ...]\n"
         "       sed [-nrE] -e script [-e script] ... [-f scriptfile] ... [file ...]\n"
         "       sed [-nrE] [-e script] ... -f scriptfile [-f scriptfile] ... [file ...]\n")

ABC = "a\nb\nc\n"
NUMBERS = "1\n2\n3\n4\n5\n"
LONGLINES = "".join("%06d %s\n" % (n, "x" * 53) for n in range(200000))


def sed(args, stdin=ABC, stdout="", **kw):
    return case(["sed"] + args, stdin=stdin, stdout=stdout, **kw)


def error(args, message, stdin=ABC, **kw):
    return case(["sed"] + args, stdin=stdin, stderr=message, status=1, **kw)


CASES = [
    # Command line: script operand, -e and -f pieces in order, -n, -E and -r.
    sed(["p"], stdout="a\na\nb\nb\nc\nc\n"),
    sed(["-n", "2p"], stdout="b\n"),
    sed(["-e", "1d", "-e", "3d"], stdout="b\n"),
    sed(["-e1d", "-e3d"], stdout="b\n"),
    sed(["-f", "script", "-e", "s/b/B/"], files={"script": "1d\n"}, stdout="B\nc\n"),
    sed(["-n", "-f", "script"], files={"script": "$p"}, stdout="c\n"),
    sed(["-e", ""], stdout=ABC),
    sed(["-n", "--", "2p"], stdout="b\n"),
    sed(["-E", "s/(a|b)+/<&>/"], stdin="abba\n", stdout="<abba>\n"),
    sed(["-r", "s/a{2}/X/"], stdin="aaa\n", stdout="Xa\n"),
    sed(["s/a{2}/X/"], stdin="a{2}\n", stdout="X\n"),
    # -E affects only the pieces compiled after it.
    sed(["-e", "s/a+/X/", "-E", "-e", "s/b+/Y/"], stdin="aa+ bb\n", stdout="aX Y\n"),
    sed(["p", "f1", "-", "f2"], stdin="in\n", files={"f1": "x\n", "f2": "y"},
        stdout="x\nx\nin\nin\ny\ny\n"),
    case(["sed"], stderr=USAGE, status=1),
    case(["sed", "-n"], stderr=USAGE, status=1),
    case(["sed", "-x", "p"], stderr=USAGE, status=1),
    case(["sed", "-e"], stderr=USAGE, status=1),
    error(["-f", "nothere"], "sed: fopen nothere: No such file or directory\n"),
    # A script error stops the program before later options are looked at.
    error(["-e", "k", "-x"], "sed: 1: bad sed function\n"),

    # Script lines: separators, blanks, comments, "#n".
    sed(["p;p"], stdin="a\n", stdout="a\na\na\n"),
    sed(["p p"], stdin="a\n", stdout="a\na\na\n"),
    sed(["pp"], stdin="a\n", stdout="a\na\na\n"),
    sed(["p # note"], stdin="a\n", stdout="a\na\n"),
    sed([" ; ;p;;"], stdin="a\n", stdout="a\na\n"),
    sed(["#n\np"], stdin="a\n", stdout="a\n"),
    # Unlike some editors, any first line that begins with #n counts, also "#nothing".
    sed(["#nothing\np"], stdin="a\n", stdout="a\n"),
    sed(["-e", "#n", "-e", "p"], stdin="a\n", stdout="a\n"),
    sed(["p\n#n"], stdin="a\n", stdout="a\na\n"),
    sed(["-e", "p", "-e", "#n"], stdin="a\n", stdout="a\na\n"),
    sed(["# n\np"], stdin="a\n", stdout="a\na\n"),

    # Addresses.
    sed(["-n", "$p"], stdout="c\n"),
    sed(["-n", "/b/p"], stdout="b\n"),
    sed(["-n", "\\%b%p"], stdout="b\n"),
    sed(["-n", "\\nx\\nnp"], stdin="xn\nx\n", stdout="xn\n"),
    sed(["-n", "/a/,/b/!p"], stdout="c\n"),
    sed(["1!!p"], stdout="a\nb\nb\nc\nc\n"),
    sed(["1! ! p"], stdout="a\nb\nb\nc\nc\n"),
    sed(["-n", "2,1p"], stdin=NUMBERS, stdout="2\n"),
    sed(["-n", "2,4p"], stdin=NUMBERS, stdout="2\n3\n4\n"),
    sed(["-n", "/2/,$p"], stdin=NUMBERS, stdout="2\n3\n4\n5\n"),
    sed(["-n", "4,/./p"], stdin=NUMBERS, stdout="4\n5\n"),
    # A comma without a second address: the range ends on the next line.
    sed(["-n", "2,p"], stdin=NUMBERS, stdout="2\n3\n"),
    sed(["-n", "/a/,3p"], stdin="x\nx\nx\nx\na\nx\n", stdout="a\n"),
    # The first address is tested inside a range too: x, y, x, z stay in /x/,/x/,
    # where some editors would end the range at the second x.
    sed(["-n", "/x/,/x/p"], stdin="x\ny\nx\nz\n", stdout="x\ny\nx\nz\n"),
    sed(["-n", "/x/,/y/p"], stdin="x\nx\ny\nz\nx\n", stdout="x\nx\ny\nx\n"),
    sed(["-n", "$p", "f1", "f2"], files={"f1": "a\nb\n", "f2": "c\n"}, stdout="c\n"),
    sed(["-n", "$p", "f1", "f2"], files={"f1": "a\nb\n", "f2": ""}, stdout="b\n"),
    case(["sed", "-n", "$p", "f1", "missing"], files={"f1": "a\nb\n"}, stdout="b\n",
         stderr="sed: fopen missing: No such file or directory\n", status=1),
    case(["sed", "p", "missing", "f1"], files={"f1": "a\n"}, stdout="a\na\n",
         stderr="sed: fopen missing: No such file or directory\n", status=1),
    # Lines are counted across inputs; the hold space and ranges carry over.
    sed(["-n", "$=", "f1", "f2"], files={"f1": "a\nb\n", "f2": "c\n"}, stdout="3\n"),
    sed(["-n", "2,3p", "f1", "f2"], files={"f1": "a\nb\n", "f2": "c\nd\n"}, stdout="b\nc\n"),
    sed(["//p"], stdin="a\n", stderr="sed: 1: no previous regex\n", status=1),
    sed(["-n", "/b/{//p}"], stdout="b\n"),
    sed(["-n", "/b/!d;s//X/p"], stdin="abc\n", stdout="aXc\n"),

    # A range advances once per line: when a branch or D passes it again on the
    # same line, its first result counts.
    sed(["-n", ":a;s/x//;ta;2,3p"], stdin="1\n2\n3x\n4\n", stdout="2\n3\n"),
    sed(["-n", "2,3p;s/x//;t"], stdin="1\n2\n3\n4\n", stdout="2\n3\n"),
    sed(["-n", "$!N;/x/,/y/P;D"], stdin="x\ny\nq\n", stdout="x\ny\nq\n"),
    # A range whose end line was read by N or n ends there instead of running on
    # to the end of the input.
    sed(["$!N;2,3d"], stdin="1\n2\n3\n4\n5\n6\n", stdout="3\n4\n5\n6\n"),
    sed(["$!N;s/\\n/ /;2,3c\\\nX"], stdin="1\n2\n3\n4\n5\n6\n", stdout="3 4\n5 6\n"),
    sed(["-n", "$!N;2,3!p"], stdin="1\n2\n3\n4\n", stdout="3\n4\n"),
    sed(["-n", "n;2,3p"], stdin="1\n2\n3\n4\n5\n6\n", stdout="2\n"),

    # Blocks and branches.
    sed(["-n", "/b/{p;p}"], stdout="b\nb\n"),
    sed(["/b/!{s/$/!/}"], stdout="a!\nb\nc!\n"),
    sed(["-n", "2{/b/{p}}"], stdout="b\n"),
    sed(["b end; s/a/X/; :end"], stdin="a\n", stdout="a\n"),
    sed(["-n", "2b skip\np\n:skip"], stdout="a\nc\n"),
    sed(["s/a/X/;b;s/X/Y/"], stdin="a\n", stdout="X\n"),
    sed([":a;s/aa/a/;ta"], stdin="aaaaa\n", stdout="a\n"),
    sed(["s/a/b/;n;tx;s/$/!/;:x"], stdin="a\nc\n", stdout="b\nc!\n"),
    sed(["-n", "/b/{n;p}"], stdout="c\n"),
    # A branch takes the first label of its name; many labels bind quickly.
    sed(["b a\n:a\ns/$/1/\nb\n:a\ns/$/2/"], stdin="x\n", stdout="x1\n"),
    sed(["-f", "labels"], stdin="x\n", stdout="x.\n", cpu=4, timeout=60,
        setup="seq 60000 | awk '{ print \"b L\" $1; print \":L\" $1 }' > labels; echo 's/$/./' >> labels"),
    error([":a ;\nb a"], "sed: 0: bad label\n"),
    error(["b nowhere"], "sed: 0: bad label\n"),
    error([":"], "sed: 1: no label name\n"),
    error(["{p"], "sed: 0: extra {\n"),
    error(["p}"], "sed: 1: extra }\n"),
    error(["1}"], "sed: 1: wrong number of addresses\n"),
    error(["1,2="], "sed: 1: wrong number of addresses\n"),
    error(["1,2q"], "sed: 1: wrong number of addresses\n"),
    error(["1,2a x"], "sed: 1: wrong number of addresses\n"),
    error(["1:a"], "sed: 1: wrong number of addresses\n"),

    # Errors of the compiler, numbered by script line.
    error(["k"], "sed: 1: bad sed function\n"),
    error(["p\n\nk"], "sed: 3: bad sed function\n"),
    error(["-e", "p", "-e", "k"], "sed: 2: bad sed function\n"),
    error(["1"], "sed: 1: bad sed function\n"),
    error(["2,+3p"], "sed: 1: bad sed function\n"),
    error(["q5"], "sed: 1: bad sed function\n"),
    error(["\u00e9"], "sed: 1: bad sed function\n"),
    error(["/a"], "sed: 1: unclosed regex\n"),
    error(["/[/]p"], "sed: 1: unclosed regex\n"),
    error(["\\\\a\\p"], "sed: 1: bad delimiter '\\'\n"),
    error(["99999999999999999999999p"], "sed: 1: strtol: Numerical result out of range\n"),
    error(["s/\\(a\\)/\\2/"], "sed: 1: back reference number greater than number of groups\n"),
    error(["s"], "sed: 1: bad delimiter\n"),
    error(["s\\a\\b\\"], "sed: 1: bad delimiter\n"),
    error(["s/a"], "sed: 1: missing second delimiter\n"),
    error(["s/a/b"], "sed: 1: missing third delimiter or <backslash><newline>\n"),
    error(["s/a/b\\"], "sed: 0: missing third delimiter or <backslash><newline>\n"),
    sed(["-e", "s/a/b\\", "-e", "c/"], stdin="a\n", stdout="b\nc\n"),
    error(["s/a/b/99999999999999999999999"], "sed: 1: strtol: Numerical result out of range\n"),
    error(["y/abc/xy/"], "sed: 1: different set lengths\n"),
    error(["y/abc/xyz"], "sed: 1: unclosed y set\n"),
    error(["y/abc"], "sed: 1: unclosed y set\n"),
    error(["r"], "sed: 1: no file name\n"),
    error(["w"], "sed: 1: no file name\n"),
    error(["s/a/b/w"], "sed: 1: no file name\n"),
    error(["w nodir/out"], "sed: 1: fopen failed: No such file or directory\n"),
    error(["s/a\\{1/x/"], Pattern(r"sed: invalid regex: .+\n")),
    error(["-E", "s/(a/x/"], Pattern(r"sed: invalid regex: .+\n")),
    case(["sed", "-f", "script"], files={"script": b"p\n\xff\n"}, stdin="a\n",
         stderr="sed: 2: invalid UTF-8\n", status=1),
    case(["sed", "-f", "script"], files={"script": "s/a/\ufffd/\n"}, stdin="a\n",
         stderr="sed: 1: invalid UTF-8\n", status=1),
    # Texts of a, c and i are bytes, and comments are not decoded.
    case(["sed", "-f", "script"], files={"script": b"a \xff\np # \xfe\n"}, stdin="a\n",
         stdout=b"a\na\n \xff\n"),
    # Run-time errors are numbered by the input line.
    sed(["2s//x/"], stdout="a\n", stderr="sed: 2: no previous regex\n", status=1),
    sed(["/\\(b\\)/p;s//\\2/"], stdout="a\nb\n", stderr="sed: 2: back reference number greater than number of groups\n",
        status=1),

    # Commands: = D G H N P g h l n q x.
    sed(["="], stdin="a\nb\n", stdout="1\na\n2\nb\n"),
    sed(["-n", "$="], stdout="3\n"),
    sed(["$!N;P;D"], stdin=NUMBERS, stdout=NUMBERS),
    # D on a pattern space that holds the whole input drops one line at a time
    # in linear time (moving the rest each time takes minutes here).
    sed([":a;$!{N;ba};P;D"], stdin=LONGLINES, stdout=LONGLINES, cpu=10, timeout=60,
        name="sed D over a 12 MB pattern space"),
    sed(["$!N;s/\\n/-/"], stdin=NUMBERS, stdout="1-2\n3-4\n5\n"),
    # N on the last line ends sed without writing the pattern space (some
    # editors write it).
    sed(["N;s/\\n/-/"], stdin="1\n2\n3\n", stdout="1-2\n"),
    sed(["N"], stdin="1\n", stdout=""),
    sed(["1!G;h;$!d"], stdout="c\nb\na\n"),
    sed(["-n", "H;${x;s/\\n/,/g;p}"], stdout=",a,b,c\n"),
    sed(["G"], stdin="a\n", stdout="a\n\n"),
    sed(["x"], stdout="\na\nb\n"),
    sed(["1h;2g"], stdout="a\na\nc\n"),
    sed(["-n", "/b/{n;p}"], stdout="c\n"),
    sed(["n;d"], stdin=NUMBERS, stdout="1\n3\n5\n"),
    sed(["$!n;s/^/x/"], stdin="1\n2\n3\n", stdout="1\nx2\nx3\n"),
    sed(["2q"], stdout="a\nb\n"),
    sed(["-n", "2q"], stdout=""),
    sed(["-n", "l"], stdin=b"a\tb\\c\x07\x08\x0b\x0c\r\n", stdout="a\\tb\\\\c\\a\\b\\v\\f\\r$\n"),
    sed(["-n", "l"], stdin=b"\xff\xc3\xa9\xe2\x82\n", stdout=b"\\377\xc3\xa9\\342\\202$\n"),
    sed(["-n", "l"], stdin=b"\x01\xc3\x41\n", stdout=b"\x01\\303A$\n"),
    sed(["-n", "$!N;l"], stdin="a\nb\n", stdout="a\nb$\n"),
    sed(["-n", "l"], stdin="", stdout=""),

    # a, c, i and r, and the queue.
    sed(["1a foo"], stdin="a\nb\n", stdout="a\n foo\nb\n"),
    sed(["1a\\\nfoo"], stdin="a\nb\n", stdout="a\nfoo\nb\n"),
    sed(["1a\\foo"], stdin="a\nb\n", stdout="a\nfoo\nb\n"),
    sed(["-e", "1a\\", "-e", "foo"], stdin="a\nb\n", stdout="a\nfoo\nb\n"),
    sed(["1a\\\nfoo\\\nbar\np"], stdin="a\n", stdout="a\na\nfoo\nbar\n"),
    sed(["1a x\\\\y\\tz"], stdin="a\n", stdout="a\n x\\ytz\n"),
    sed(["1a x\\\\\\\ny"], stdin="a\n", stdout="a\n x\\\ny\n"),
    sed(["$a"], stdin="a\n", stdout="a\n\n"),
    sed(["a one\na two"], stdin="a\n", stdout="a\n one\n two\n"),
    sed(["1i\\bar"], stdin="a\nb\n", stdout="bar\na\nb\n"),
    sed(["1i x\n1a y"], stdin="a\n", stdout=" x\na\n y\n"),
    sed(["c\\X"], stdout="X\nX\nX\n"),
    sed(["2,3c\\X"], stdin=NUMBERS, stdout="1\nX\n4\n5\n"),
    sed(["2,3!c\\X"], stdin=NUMBERS, stdout="X\n2\n3\nX\nX\n"),
    sed(["$!N;c\\X"], stdin="1\n2\n3\n", stdout="X\nX\n"),
    sed(["1a x\nq"], stdin="a\nb\n", stdout="a\n x\n"),
    sed(["1a x\n1n;s/^/>/"], stdin="a\nb\n", stdout="a\n x\n>b\n"),
    sed(["1a x\n$!N"], stdin="a\nb\n", stdout=" x\na\nb\n"),
    # The queue is written when the next line is read, also after d, D and c.
    sed(["1a x\n1d"], stdin="a\nb\n", stdout=" x\nb\n"),
    sed(["$a x\n$d"], stdin="a\nb\n", stdout="a\n x\n"),
    sed(["1a x\n1c\\C"], stdin="a\nb\n", stdout="C\n x\nb\n"),
    sed(["$!N;a x\nP;D"], stdin="1\n2\n3\n", stdout="1\n x\n2\n x\n3\n x\n"),
    sed(["r f"], stdin="a\nb\n", files={"f": "F1\nF2"}, stdout="a\nF1\nF2\nb\nF1\nF2\n"),
    sed(["1r f;1r f"], stdin="a\n", files={"f": "F\n"}, stdout="a\nF\nF\n"),
    sed(["1r f\n1a x"], stdin="a\n", files={"f": "F\n"}, stdout="a\nF\n x\n"),
    sed(["1r nothere"], stdin="a\n", stdout="a\n"),
    sed(["r f}"], stdin="a\n", files={"f": "F\n"}, stderr="sed: 1: extra }\n", status=1),

    # s: occurrences, flags, groups, the replacement's escapes, empty matches.
    sed(["s/x*/-/g"], stdin="abc\n", stdout="-a-b-c-\n"),
    sed(["s/b*/-/g"], stdin="abc\n", stdout="-a-c-\n"),
    sed(["s/b*/-/2"], stdin="abc\n", stdout="a-c\n"),
    sed(["s/a/b/2"], stdin="aaa\n", stdout="aba\n"),
    sed(["s/a/b/2g"], stdin="aaa\n", stdout="bbb\n"),
    sed(["s/a/b/g2"], stdin="aaa\n", stdout="aba\n"),
    sed(["s/a/b/0"], stdin="aaa\n", stdout="bbb\n"),
    sed(["s/a/b/3;t;s/$/!/"], stdin="aa\n", stdout="aa!\n"),
    sed(["-n", "s/a/b/gp"], stdin="aa\nc\n", stdout="bb\n"),
    sed(["-n", "s/a/b/pg"], stdin="aa\nc\n", stdout="bb\n"),
    sed(["s/x/y/ # c"], stdin="x\n", stdout="y\n"),
    # Alternations: lines without the text every match needs skip the matcher;
    # everything else still matches as the matcher says.
    sed(["-E", "s/(a|b)*c/X/"], stdin="abab\nabxc\nababc\n", stdout="abab\nabxX\nX\n"),
    sed(["s/\\(a\\|b\\)*c/X/"], stdin="abab\nabxc\nababc\n", stdout="abab\nabxX\nX\n"),
    sed(["-E", "s/foo|ba+r/X/g"], stdin="xbaar foo\nnothing\nbr\n", stdout="xX X\nnothing\nbr\n"),
    sed(["s/cat\\|do*g/X/g"], stdin="cat dg dooog\nca\n", stdout="X X X\nca\n"),
    sed(["-E", "s/x|a*/Y/"], stdin="bbb\n", stdout="Ybbb\n"),
    sed(["-E", "s/[|]/P/"], stdin="a|b\n", stdout="aPb\n"),
    sed(["-E", "s/(q|r)s|t(u|v)/Z/g"], stdin="rs tv qs tu rt\n", stdout="Z Z Z Z rt\n"),
    sed(["-E", "s/a(b|c)d|[|]e/Z/g"], stdin="abd |e acd ad\n", stdout="Z Z Z ad\n"),
    sed(["-E", "s/(a|b)*c/X/"], stdin="ab" * 20000 + "\n", stdout="ab" * 20000 + "\n", cpu=3, timeout=60),
    # Only g, p, w and digits count as flags, so "# group" sets g and p.
    sed(["s/a/b/ # group"], stdin="aa\n", stdout="bb\nbb\n"),
    sed(["s/a/b/;s/b/c/"], stdin="a\n", stdout="c\n"),
    sed(["/a/{s/a/b/}"], stdin="a\n", stdout="b\n"),
    sed(["s/\\(l*\\)o/[\\1]/"], stdin="hello\n", stdout="he[ll]\n"),
    sed(["-E", "s/(x)?b/[\\1]/"], stdin="ab\n", stdout="a[]\n"),
    sed(["s/.*/&&/"], stdin="ab\n", stdout="abab\n"),
    sed(["s/b/\\&/"], stdin="abc\n", stdout="a&c\n"),
    sed(["s/b/\\\\/"], stdin="abc\n", stdout="a\\c\n"),
    sed(["s/b/\\n/"], stdin="abc\n", stdout="a\nc\n"),
    # "\t" in a replacement is the letter t, not a tab.
    sed(["s/b/\\t/"], stdin="abc\n", stdout="atc\n"),
    sed(["s/b/x\\\ny/"], stdin="abc\n", stdout="ax\nyc\n"),
    sed(["s/b/x\\\ny/g;s/a/A/"], stdin="abcb\n", stdout="Ax\nycx\ny\n"),
    sed(["s|/|\\||g"], stdin="/a/b\n", stdout="|a|b\n"),
    sed(["s,a\\,b,X,"], stdin="a,b\n", stdout="X\n"),
    sed(["snanbn"], stdin="xanx\n", stdout="xbnx\n"),
    sed(["s/\\n/X/"], stdin="a\nb\n", stdout="a\nb\n"),
    sed(["s/[/]/X/"], stdin="a/b\n", stdout="aXb\n"),
    sed(["s/[[:digit:]]\\+/N/g"], stdin="a1b22c\n", stdout="aNbNc\n"),
    sed(["s/[]]/X/"], stdin="a]b\n", stdout="aXb\n"),
    sed(["s/^/>/g"], stdin="ab\n", stdout=">ab\n"),
    sed(["s/$/</g"], stdin="ab\n", stdout="ab<\n"),
    sed(["s/a*$/X/g"], stdin="baa\n", stdout="bX\n"),
    sed(["s/x*/-/g"], stdin="\u00e9t\u00e9\n", stdout="-\u00e9-t-\u00e9-\n"),
    sed(["s/a/b/"], stdin="no newline", stdout="no newline\n"),
    sed(["s/a/b/"], stdin=b"a\x00b\nc\n", stdout="b\nc\n"),
    sed(["s//X/"], stdin="a\n", stderr="sed: 1: no previous regex\n", status=1),
    sed(["/b/s//X/"], stdin="abc\n", stdout="aXc\n"),
    sed(["s/b/x/w out"], stdin="abc\nd\nb\n", stdout="axc\nd\nx\n", after={"out": "axc\nx\n"}),
    sed(["-n", "s/b/x/pw out"], stdin="abc\n", stdout="axc\n", after={"out": "axc\n"}),

    # y.
    sed(["y/abc/xyz/"], stdin="aabbcc\u00e9\n", stdout="xxyyzz\u00e9\n"),
    sed(["y/a\\/b/x\\/y/"], stdin="a/b\n", stdout="x/y\n"),
    sed(["y/\u00e9a/e\u00c9/"], stdin="\u00e9ta\n", stdout="et\u00c9\n"),
    sed(["y/aa/xy/"], stdin="a\n", stdout="x\n"),
    sed(["$!N;y/\\n/ /"], stdin="a\nb\n", stdout="a b\n"),
    sed(["y/\\\\/x/"], stdin="a\\b\n", stdout="axb\n"),
    sed(["y/\u00e9/e/"], stdin=b"\xc3\xa9\xc3\n", stdout=b"e\xc3\n"),
    sed(["y/abc/xyz/;p"], stdin="a\n", stdout="x\nx\n"),

    # w files: created or truncated at once, shared by name, standard streams in order.
    sed(["w out"], stdin="a\nb\n", stdout="a\nb\n", after={"out": "a\nb\n"}),
    sed(["w out;p"], stdin="a\n", stdout="a\na\n", after={"out": "a\n"}),
    sed(["/x/w out"], stdin="a\n", stdout="a\n", files={"out": "old\n"}, after={"out": ""}),
    sed(["1w out\n2w out"], stdin="a\nb\nc\n", stdout="a\nb\nc\n", after={"out": "a\nb\n"}),
    sed(["-n", "w /dev/stdout\np"], stdin="a\nb\n", stdout="a\na\nb\nb\n"),
    sed(["w /dev/stderr"], stdin="a\n", stdout="a\n", stderr="a\n"),
    case(["sed", "w /dev/full"], stdin="a\n", stdout="a\n",
         stderr="sed: ferror /dev/full: No space left on device\n", status=1),

    # A w file opened while a standard stream is closed does not take its number:
    # neither the output nor the messages land in it.
    case(["sh", "-c", '"$KOREL_BOX" sed "w out" >&-'], binary="/bin/sh", stdin="a\nb\n",
         stderr="sed: ferror <stdout>: Bad file descriptor\n", status=1, after={"out": "a\nb\n"}),
    case(["sh", "-c", '"$KOREL_BOX" sed "w out" - missing 2>&-'], binary="/bin/sh", stdin="a\n",
         stdout="a\n", status=1, after={"out": "a\n"}),
    # Closing and write errors.
    case(["sed", "p"], stdin="a\n", stdout_file="/dev/full",
         stderr="sed: ferror <stdout>: No space left on device\n", status=1),
    case(["sed", "p", "dir"], files={"dir": {"dir": True}},
         stderr="sed: getline: Is a directory\n", status=1),
    case(["sed", "p"], stdin=None, stdout=""),
    case(["sed", "p", "f"], files={"f": "a\n"}, stdin_closed=True, stdout="a\na\n"),
]
