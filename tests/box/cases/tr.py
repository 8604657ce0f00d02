from harness import case

USAGE = "usage: tr [-cCds] set1 [set2]\n"


def tr(args, stdin, stdout, **kw):
    return case(["tr"] + args, stdin=stdin, stdout=stdout, **kw)


CASES = [
    tr(["a-z", "A-Z"], "hello, World \u00e9\n", "HELLO, WORLD \u00e9\n"),
    # Classes map every code point; a range maps only itself.
    tr(["[:lower:]", "[:upper:]"], "abc \u00e9\u00df\u0101\n", "ABC \u00c9\u00df\u0100\n"),
    tr(["[:upper:]", "[:lower:]"], "ABC \u00c9\n", "abc \u00e9\n"),
    tr(["a-z", "[:upper:]"], "abc \u00e9\n", "ABC \u00e9\n"),
    tr(["abc", "x"], "aabbcd\n", "xxxxxd\n"),
    tr(["abc", "xy"], "abc\n", "xyy\n"),
    tr(["-d", "\\n"], "a\nb\n", "ab"),
    tr(["-d", "aeiou"], "education\n", "dctn\n"),
    tr(["-cd", "[:digit:]"], "a1b2\u00e93\n", "123"),
    tr(["-c", "[:alpha:]", "\\n"], "ab, c\u00e9!\n", "ab\n\nc\u00e9\n\n"),
    tr(["-c", "a", "x"], "abc\n", "axxx"),
    tr(["-s", " "], "a   b  c\n", "a b c\n"),
    tr(["-s", "a-z", "A-Z"], "aabbcc  dd\n", "ABC  D\n"),
    tr(["-s", "\\0"], b"\0\0a", b"\0a"),
    tr(["-cs", "a", "x"], "abbca\n", "axax"),
    tr(["-cs", "a"], "abbca\n\n", "abca\n"),
    tr(["-ds", "a", "b"], "abbbcbb\n", "bcb\n"),
    tr(["-d", "a", "b"], "abbc\n", "bbc\n"),
    tr(["[a*3]b", "xyzw"], "ab\n", "xw\n"),
    tr(["a", "[x*]"], "banana\n", "bxnxnx\n"),
    tr(["abc", "[x*2]y"], "abc\n", "xxy\n"),
    tr(["abcd", "[x*]yz"], "abcd\n", "xxyz\n"),
    tr(["abcdefghi", "[x*010]y"], "ai\n", "xy\n"),
    tr(["[=a=]", "b"], "aa\n", "bb\n"),
    tr(["[:alp:]", "x"], "a1\n", "x1\n"),
    tr(["z-a", "123"], "-az\n", "231\n"),
    tr(["a-", "xy"], "-a\n", "yx\n"),
    tr(["\u00e9\u20ac", "e\U0001F600"], "\u00e9\u20ac\n", "e\U0001F600\n"),
    tr(["\\101-\\103", "x"], "ABCD\n", "xxxD\n"),
    # Bytes that do not decode come out as U+FFFD, and can be deleted as such.
    tr(["a", "b"], b"a\xff\xc3(\xe2\x82", "b\ufffd\ufffd(\ufffd"),
    tr(["-d", "\ufffd"], b"a\xff\xef\xbf\xbdb", "ab"),
    # With one set and -s only, or with -d, no set 2 checks run.
    tr(["-s", " ", ""], "a  b\n", "", stderr="tr: cannot map to an empty set.\n", status=1),
    tr(["-d", "a", ""], "abc\n", "bc\n"),
    tr(["a", ""], "a\n", "", stderr="tr: cannot map to an empty set.\n", status=1),
    tr(["a", "[:digit:]"], "a\n", "", stderr="tr: can only map to 'lower' and 'upper' class.\n",
       status=1),
    tr(["[:foo:]", "x"], "a\n", "", stderr="tr: Invalid character class.\n", status=1),
    tr(["a"], "a\n", "", stderr=USAGE, status=1),
    tr(["-ds", "a"], "a\n", "", stderr=USAGE, status=1),
    tr([], "a\n", "", stderr=USAGE, status=1),
    tr(["a", "b", "c"], "a\n", "", stderr=USAGE, status=1),
    tr(["-x", "a", "b"], "a\n", "", stderr=USAGE, status=1),
    # Long input across blocks, with characters cut by the block ends.
    tr(["\u00e9", "E"], "\u00e9a" * 200000, "Ea" * 200000),
    case(["tr", "a", "b"], stdin_closed=True, stderr="fgetrune <stdin>: Bad file descriptor\n",
         status=1),
    case(["sh", "-c", 'ln -s "$KOREL_BOX" tr && ./tr a b < d'], binary="/bin/sh",
         files={"d": {"dir": True}}, stderr="fgetrune <stdin>: Is a directory\n", status=1),
    case(["tr", "a", "b"], stdin="a\n", stdout_file="/dev/full",
         stderr="tr: ferror <stdout>: No space left on device\n", status=1),
    case(["tr", "a", "b"], stdin="a\n" * 200000, stdout_file="/dev/full",
         stderr="fputrune <stdout>: No space left on device\n", status=1),
    # Fed slowly through a pipe, each piece reaches the next command before tr
    # waits for more.
    case(["sh", "-c", 'ln -s "$KOREL_BOX" tr && poll() { i=0; until eval "$1"; do i=$((i+1)); [ $i -gt 400 ] && return 1; sleep 0.025; done; }; : > out; { echo first; if poll "grep -q FIRST out"; then echo second; else echo late; fi; } '
          '| ./tr a-z A-Z | cat > out; cat out'], binary="/bin/sh", stdout="FIRST\nSECOND\n", timeout=30),
]
