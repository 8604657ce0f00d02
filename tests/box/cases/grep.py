# grep: pattern sources and how each is built, matching, output modes, names,
# statuses, unusual lines, and the whole-line and whole-word rules.
from harness import case

USAGE = "usage: grep [-EFHchilnqsvwx] [-e pattern] [-f file] [pattern] [file ...]\n"
LINES = "foo\nbar\nfoobar\nx foo y\nFoo\n"
# Lines for the whole-line and whole-word rules.
WORDS = "a\nb\nabc\nzb\na$\n\naa\nx aa y\naaa\nfoobar\nx bar\n"
LONG = "head -c 20000000 /dev/zero | tr '\\0' a"


def grep(args, stdin=LINES, stdout="", status=None, **kw):
    if status is None:
        status = 0 if stdout else 1
    return case(["grep"] + args, stdin=stdin, stdout=stdout, status=status, **kw)


CASES = [
    # Patterns: the operand, -e texts split at newlines, -f files.
    grep(["foo"], stdout="foo\nfoobar\nx foo y\n"),
    grep([""], stdout=LINES),
    grep(["-e", ""], stdout=LINES),
    grep(["-v", ""]),
    grep(["-e", "bar\nFoo"], stdout="bar\nfoobar\nFoo\n"),
    # A text ending in a newline ends with an empty pattern, which matches every line.
    grep(["-e", "zzz\n"], stdout=LINES),
    grep(["-f", "pats"], files={"pats": "bar\ny$\n"}, stdout="bar\nfoobar\nx foo y\n"),
    grep(["-f", "empty"], files={"empty": ""}),
    grep(["-v", "-f", "empty"], files={"empty": ""}, stdout=LINES),
    grep(["-e", "Foo", "-f", "pats"], files={"pats": "^bar"}, stdout="bar\nFoo\n"),
    grep(["-f", "nope"], stderr="grep: fopen nope: No such file or directory\n", status=2),
    grep(["-f", "."], stderr="grep: read error: Is a directory\n", status=2),
    grep(["-e", "foo", "nope", "-"], stdout="<stdin>:foo\n<stdin>:foobar\n<stdin>:x foo y\n", status=2,
         stderr="grep: fopen nope: No such file or directory\n"),

    # Option order: -e and -f patterns are built with the -x, -w, -E and -F given
    # before them; the operand with all options.
    grep(["-x", "-e", "foo"], stdout="foo\n"),
    grep(["-e", "foo", "-x"], stdout="foo\nfoobar\nx foo y\n"),
    grep(["-x", "foo"], stdout="foo\n"),
    grep(["-F", "-e", "foo", "-x"], stdout="foo\n"),
    grep(["-w", "-e", "foo"], stdout="foo\nx foo y\n"),
    grep(["-e", "foo", "-w"], stdout="foo\nfoobar\nx foo y\n"),
    grep(["-e", "fo+", "-E"], stdout="foo\nfoobar\nx foo y\n"),
    grep(["-E", "-e", "fo+", "-F"], stdin="fo+\nfoo\n", stdout="fo+\n"),
    grep(["-e", "o.", "-F"], stdin="foo\no.k\n", stdout="o.k\n"),
    grep(["-F", "-e", "o.", "-E", "-e", "(b|F)"], stdin="foo\nbar\no.\n", stdout="foo\nbar\no.\n"),
    # Under -F, -w has no effect; an expression built under -w keeps its wrapping.
    grep(["-F", "-w", "foo"], stdout="foo\nfoobar\nx foo y\n"),
    grep(["-x", "foo$"], stdout="foo\n"),
    grep(["-x", "^foo"], stdout="foo\n"),

    # Matching: -i folds ASCII letters, with or without -F; expressions.
    grep(["-i", "FOO"], stdout="foo\nfoobar\nx foo y\nFoo\n"),
    grep(["-i", "-F", "fOo"], stdout="foo\nfoobar\nx foo y\nFoo\n"),
    grep(["-i", "-x", "FOO"], stdout="foo\nFoo\n"),
    grep(["-i", "-F", "-x", "FOO"], stdout="foo\nFoo\n"),
    grep(["-i", "[a-c]ar"], stdin="BAR\nxar\n", stdout="BAR\n"),
    grep(["-i", "\u00e9"], stdin="\u00c9\n\u00e9\n", stdout="\u00e9\n"),
    grep(["^x"], stdout="x foo y\n"),
    grep(["r$"], stdout="bar\nfoobar\n"),
    grep(["o\\{2\\}b"], stdout="foobar\n"),
    grep(["-E", "o{2}b|^b"], stdout="bar\nfoobar\n"),
    grep(["a$b"], stdin="a$b\nab\n", stdout="a$b\n"),
    grep(["-F", "a$b"], stdin="a$b\nab\n", stdout="a$b\n"),
    grep(["-E", "\\(b"], stdin="(b\nb\n", stdout="(b\n"),
    grep(["-E", "x\\(?b"], stdin="xb\nx(b\nx\n", stdout="xb\nx(b\n"),
    grep(["-E", "a(bc)?d"], stdin="ad\nabcd\nabd\n", stdout="ad\nabcd\n"),
    grep(["-v", "o"], stdout="bar\n"),
    grep(["-c", "-v", "o"], stdout="1\n"),
    grep(["-e", "bar", "-e", "y$", "-e", "^F"], stdout="bar\nfoobar\nx foo y\nFoo\n"),
    grep(["-F", "-e", "y", "-e", "oob", "-e", "Fo"], stdout="foobar\nx foo y\nFoo\n"),
    grep(["a\\(b"], stderr="grep: invalid regex: Unmatched ( or \\(\n", status=2),
    grep(["-E", "a{1"], stderr="grep: invalid regex: Unmatched \\{\n", status=2),
    grep(["-F", "a\\("], stdin="a\\(\n", stdout="a\\(\n"),

    # Output modes: the last of -c, -l, -n and -q wins; -c prints no names.
    grep(["-c", "foo"], stdout="3\n"),
    grep(["-c", "zzz"], stdout="0\n", status=1),
    grep(["-c", "foo", "a", "b"], files={"a": LINES, "b": "none\n"}, stdout="3\n0\n"),
    grep(["-cn", "foo"], stdout="1:foo\n3:foobar\n4:x foo y\n"),
    grep(["-nc", "foo"], stdout="3\n"),
    grep(["-ql", "foo", "a", "b", "c"], files={"a": "foo\n", "b": "x\n", "c": "foo\nfoo\n"},
         stdout="a\nc\n"),
    grep(["-lq", "foo", "a"], files={"a": "foo\n"}, status=0),
    grep(["-l", "foo"], stdout="<stdin>\n"),
    grep(["-l", "zzz", "a"], files={"a": "foo\n"}),
    grep(["-n", "foo", "a", "b"], files={"a": "x\ny\nfoo\n", "b": "foo\n"}, stdout="a:3:foo\nb:1:foo\n"),
    grep(["-n", "-v", "o"], stdout="2:bar\n"),
    grep(["foo", "a", "-"], files={"a": "foo\n"}, stdin="afoo\n", stdout="a:foo\n<stdin>:afoo\n"),
    grep(["-h", "foo", "a", "b"], files={"a": "foo\n", "b": "foo\n"}, stdout="foo\nfoo\n"),
    grep(["-H", "foo", "a"], files={"a": "foo\n"}, stdout="a:foo\n"),
    grep(["-H", "foo"], stdout="<stdin>:foo\n<stdin>:foobar\n<stdin>:x foo y\n"),
    grep(["-Hh", "foo", "a", "b"], files={"a": "foo\n", "b": "foo\n"}, stdout="foo\nfoo\n"),
    grep(["-hH", "foo", "a"], files={"a": "foo\n"}, stdout="a:foo\n"),
    grep(["-q", "foo"], status=0),
    grep(["-q", "zzz"]),

    # Statuses: trouble is 2 and wins over a selection; -q exits 0 at once.
    grep(["-s", "foo", "missing"], status=2),
    grep(["-s", "foo", "missing", "a"], files={"a": "foo\n"}, stdout="a:foo\n", status=2),
    grep(["foo", "missing"], stderr="grep: fopen missing: No such file or directory\n", status=2),
    grep(["-q", "foo", "missing", "a"], files={"a": "foo\n"},
         stderr="grep: fopen missing: No such file or directory\n", status=0),
    grep(["-q", "zzz", "missing", "a"], files={"a": "foo\n"},
         stderr="grep: fopen missing: No such file or directory\n", status=2),
    grep(["foo", "d", "a"], files={"d": {"dir": True}, "a": "foo\n"}, stdout="a:foo\n",
         stderr="grep: d: read error: Is a directory\n", status=2),
    grep(["-s", "foo", "d"], files={"d": {"dir": True}},
         stderr="grep: d: read error: Is a directory\n", status=2),
    grep(["foo"], stdout_file="/dev/full",
         stderr="grep: ferror <stdout>: No space left on device\n", status=2),
    grep(["-q", "foo"], stdout_file="/dev/full", status=0),
    grep(["foo", "-"], stdin_closed=True,
         stderr="grep: <stdin>: read error: Bad file descriptor\n", status=2),
    grep([], stderr=USAGE, status=2),
    grep(["-y", "foo"], stderr=USAGE, status=2),
    grep(["-e"], stderr=USAGE, status=2),
    grep(["-f"], stderr=USAGE, status=2),

    # Many patterns at once, and expressions without a literal to search for.
    grep(["-F", "-f", "pats"], files={"pats": "oob\nx f\nzz\nqq\nww\n"}, stdout="foobar\nx foo y\n"),
    grep(["-F", "-i", "-f", "pats"], files={"pats": "OOB\nfOO\nzz\nqq\nww\n"},
         stdout="foo\nfoobar\nx foo y\nFoo\n"),
    grep(["-F", "-x", "-f", "pats"], files={"pats": "foo\nbar\nzz\nqq\nww\n"}, stdout="foo\nbar\n"),
    grep(["-F", "-v", "-f", "pats"], files={"pats": "foo\nzz\nqq\nww\n"}, stdout="bar\nFoo\n"),
    grep(["-F", "-f", "pats"], files={"pats": "b\na\nzz\nqq\nww\n"}, stdin=b"x\0a\nb\0x\n", stdout=b"b\0x\n"),
    grep(["-E", "[A-Z][a-z]+ [A-Z]"], stdin="a Bcd Ef\nAb c\nAb\0 C\nX Y\n", stdout="a Bcd Ef\n"),
    grep(["-c", "-E", "^[a-z]*$|y$"], stdout="4\n"),
    grep(["-x", "[a-z]*"], stdin="abc\nab1\n\n", stdout="abc\n\n"),
    grep(["-i", "[b-c]"], stdin="A\nB\nc\n", stdout="B\nc\n"),
    grep(["-e", "^$", "-e", "o\{2\}"], stdin="\nfoo\nfo\n", stdout="\nfoo\n"),
    grep(["-w", "-f", "pats"], files={"pats": "foo\nbar\nzz\nqq\n+x\n"}, stdout="foo\nbar\nx foo y\n"),
    grep(["-e", "\\bo", "-e", "r\\>", "-e", "zz", "-e", "qq"], stdout="bar\nfoobar\n"),
    grep(["-E", "-e", "\\w+ \\W", "-e", "o\\Bo", "-e", "zz", "-e", "qq"], stdin="a +\nab\nfoo\n", stdout="a +\nfoo\n"),

    # Unusual lines: matched up to a NUL, written whole; no final newline; long lines.
    grep(["b"], stdin=b"a\0b\nb\0a\n", stdout=b"b\0a\n"),
    grep(["-v", "b"], stdin=b"a\0b\nb\0a\n", stdout=b"a\0b\n"),
    grep(["-F", "b"], stdin=b"a\0b\nb\0a\n", stdout=b"b\0a\n"),
    grep(["-c", "a"], stdin=b"a\0b\nb\0a\n", stdout="1\n"),
    grep(["-x", "a"], stdin=b"a\0b\nab\n", stdout=b"a\0b\n"),
    grep(["-E", "^a.?$"], stdin=b"a\0b\nab\n", stdout=b"a\0b\nab\n"),
    grep(["b"], stdin="a\nab", stdout="ab\n"),
    grep(["-v", "b"], stdin="ab\na", stdout="a\n"),
    grep(["-c", "a"], stdin="a\na", stdout="2\n"),
    grep(["-n", "a"], stdin="x\na", stdout="2:a\n"),
    grep(["-c", "aaaa$", "long"], setup=f"{{ echo b; {LONG}; echo; echo a; }} > long",
         stdout="1\n"),
    grep(["-vc", "^a*$", "long"], setup=f"{{ {LONG}; echo; {LONG}; echo b; }} > long",
         stdout="1\n"),
    # A line of 200 MB: the buffer grows to hold it, and it comes out whole.
    grep(["-c", "x", "huge"], setup="{ echo a; head -c 200000000 /dev/zero | tr '\\0' a; echo x; echo b; } > huge",
         stdout="1\n", check="{ head -c 200000000 /dev/zero | tr '\\0' a; echo x; } > want;"
         " \"$KOREL_BOX\" grep x huge | cmp - want", timeout=60, sanitized=False),

    # -x: a match must span the whole line, and -w: a match must be whole words.
    grep(["-Ex", "a|b"], stdin=WORDS, stdout="a\nb\n"),
    grep(["-x", "a\\$"], stdin=WORDS, stdout="a$\n"),
    grep(["-x", ""], stdin=WORDS, stdout="\n"),
    grep(["-x", "-e", "a", "-e", "zb"], stdin=WORDS, stdout="a\nzb\n"),
    grep(["-x", "\\(a\\)\\1"], stdin=WORDS, stdout="aa\n"),
    grep(["-Ex", "a*"], stdin=WORDS, stdout="a\n\naa\naaa\n"),
    grep(["-w", "\\(a\\)\\1"], stdin=WORDS, stdout="aa\nx aa y\n"),
    grep(["-Ew", "(a)\\1"], stdin=WORDS, stdout="aa\nx aa y\n"),
    grep(["-Ew", "foo|bar"], stdin=WORDS, stdout="x bar\n"),
    grep(["-w", "foo\\|bar"], stdin=WORDS, stdout="x bar\n"),
    grep(["-Ew", "(a)\\1|zb"], stdin=WORDS, stdout="zb\naa\nx aa y\n"),
    grep(["-w", "b"], stdin=WORDS, stdout="b\n"),
    grep(["-w", "^a"], stdin=WORDS, stdout="a\na$\n"),
    grep(["-w", "a$"], stdin=WORDS, stdout="a\n"),
    grep(["-w", "a\\$"], stdin=WORDS),
    grep(["-w", "a$b"], stdin="x a$b\n", stdout="x a$b\n"),
    grep(["-w", "$a"], stdin="$a\nb $a\n"),
    grep(["-w", "a\\"], stdin=WORDS, stderr="grep: invalid regex: Unmatched ( or \\(\n", status=2),
    grep(["-w", "[ab]a"], stdin=WORDS, stdout="aa\nx aa y\n"),
]
