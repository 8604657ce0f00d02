from harness import case

USAGE = "usage: tail [-f] [-c num | -m num | -n num | -num] [file ...]\n"
TWELVE = "".join(f"{i}\n" for i in range(1, 13))

# Waits (bounded) until a command succeeds; every follow case polls with it.
POLL = 'poll() { i=0; until eval "$1"; do i=$((i+1)); [ $i -gt 400 ] && return 1; sleep 0.025; done; }; '


def sh(script, **kw):
    """A shell line with the box linked as ./tail (so messages say ./tail)."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" tail && ' + POLL + script], binary="/bin/sh",
                timeout=30, **kw)


def pieces(data, argv, stdout):
    """The input written one byte per write into a pipe."""
    writes = "".join(f"printf '\\{b:03o}'; " for b in data)
    return sh(f"{{ {writes}}} | ./tail {argv}", stdout=stdout)


CASES = [
    case(["tail"], stdin=TWELVE, stdout="".join(f"{i}\n" for i in range(3, 13))),
    case(["tail", "-n", "2"], stdin=TWELVE, stdout="11\n12\n"),
    case(["tail", "-n", "-2"], stdin=TWELVE, stdout="11\n12\n"),
    case(["tail", "-2"], stdin=TWELVE, stdout="11\n12\n"),
    case(["tail", "-n", "0"], stdin=TWELVE, stdout=""),
    case(["tail", "-n", "+11"], stdin=TWELVE, stdout="11\n12\n"),
    case(["tail", "-n", "+1"], stdin="a\nb", stdout="a\nb"),
    case(["tail", "-n", "+0"], stdin="a\nb", stdout="a\nb"),
    case(["tail", "-n", "+5"], stdin="a\nb\n", stdout=""),
    # The unterminated last line counts as a line.
    case(["tail", "-n", "1"], stdin="a\nb", stdout="b"),
    case(["tail", "-n", "2"], stdin="a\nb", stdout="a\nb"),
    case(["tail", "-n", "1"], stdin="a\n\n", stdout="\n"),
    case(["tail", "-n", "5"], stdin="a\nb\n", stdout="a\nb\n"),
    case(["tail", "-c", "3"], stdin="abcdef", stdout="def"),
    case(["tail", "-c", "+3"], stdin="abcdef", stdout="cdef"),
    case(["tail", "-c", "10"], stdin="abc", stdout="abc"),
    # -m from the end: every byte that is not a continuation byte starts a character.
    case(["tail", "-m", "2"], stdin="x\n\xc3\xa9\n".encode("latin-1"), stdout=b"\xc3\xa9\n"),
    case(["tail", "-m", "3"], stdin=b"a\xff\xc3\xa9\n", stdout=b"\xff\xc3\xa9\n"),
    case(["tail", "-m", "+2"], stdin=b"\xc3\xa9bc", stdout=b"bc"),
    # -m +N decodes: an invalid byte is one character, the byte that breaks a sequence the next.
    case(["tail", "-m", "+3"], stdin=b"\xc3A\xffz", stdout=b"\xffz"),
    # The last count wins; "+" once seen keeps counting from the start.
    case(["tail", "-n", "+2", "-n", "3"], stdin="1\n2\n3\n4\n5\n", stdout="3\n4\n5\n"),
    case(["tail", "-c", "2", "-5"], stdin="1\n2\n3\n4\n5\n6\n", stdout="\n5\n6\n"),
    case(["tail", "-n", "x"], stdin="", stderr="tail: strtonum x: invalid\n", status=1),
    case(["tail", "-2147483648"], stdin="", stderr="tail: strtonum 2147483648: too large\n",
         status=1),
    case(["tail", "-q"], stdin="", stderr=USAGE, status=1),
    case(["tail", "-f", "a", "b"], files={"a": "", "b": ""}, stderr=USAGE, status=1),
    case(["tail", "-n", "1", "a", "missing", "b"], files={"a": "a1\na2\n", "b": "b1\n"},
         stdout="==> a <==\na2\n\n==> b <==\nb1\n",
         stderr="tail: open missing: No such file or directory\n", status=1),
    case(["tail", "-n", "1", "missing", "b"], files={"b": "b1\n"}, stdout="==> b <==\nb1\n",
         stderr="tail: open missing: No such file or directory\n", status=1),
    # The headers go out before each file's data, though the data goes by descriptor.
    case(["tail", "-c", "2", "a", "b"], files={"a": "xyz", "b": "123"},
         stdout="==> a <==\nyz\n==> b <==\n23"),
    case(["tail", "d"], files={"d": {"dir": True}}, stderr="tail: read d: Is a directory\n",
         status=1),
    case(["tail", "f"], files={"f": "a\n"}, stdout_file="/dev/full",
         stderr="tail: write: No space left on device\n", status=1),
    # A header that cannot be written is a write error, even for empty files.
    case(["tail", "e1", "e2"], files={"e1": "", "e2": ""}, stdout_file="/dev/full",
         stderr="tail: write: No space left on device\n", status=1),
    # Read boundaries do not change what -m +N and -c +N count.
    pieces(b"\xc3\xa9\xe2\x82\xacab\n", "-m +3", "ab\n"),
    pieces(b"\xc3\xa9\xe2\x82\xacab\n", "-c +6", "ab\n"),
    pieces(b"\xc3\xa9\xe2\x82\xacab\n", "-m +2", "\u20acab\n"),
    # A window much larger than a block, from a pipe.
    sh("seq 1 300000 | ./tail -n 100000 | sed -n '1p;$p'", stdout="200001\n300000\n"),
    sh("seq 1 300000 | ./tail -c 1000000 | wc -c", stdout="1000000\n"),
    # Following: appends appear; truncation prints the notice and starts again.
    sh("printf 'one\\n' > log; ./tail -f log > out 2> err & pid=$!; "
       "poll 'grep -qs one out' && printf 'two\\n' >> log && poll 'grep -qs two out' && "
       ": > log && printf 'n\\n' >> log && poll 'grep -qsx n out' && poll 'test -s err'; s=$?; "
       "kill $pid; cat out err; exit $s",
       stdout="one\ntwo\nn\nlog: file truncated\n"),
    # With a count of 0, following starts at the end: only what is appended shows.
    sh("printf 'old\\n' > log; ./tail -n 0 -f log > out & pid=$!; "
       "poll 'grep -qs \"^pos:.*4$\" /proc/$pid/fdinfo/3 2>/dev/null' && printf 'new\\n' >> log && "
       "poll 'grep -qs new out'; s=$?; kill $pid; cat out; exit $s",
       stdout="new\n"),
    # A FIFO is followed: after its first writer, what a later one writes.
    sh("mkfifo p; ./tail -f p > out & pid=$!; printf 'x\\n' > p; "
       "poll 'grep -qs x out' && printf 'y\\n' > p && poll 'grep -qs y out'; s=$?; "
       "kill $pid; cat out; exit $s",
       stdout="x\ny\n"),
    # Neither a regular file nor a FIFO: copied once, not followed.
    sh("timeout 10 ./tail -f /dev/null; echo $?", stdout="0\n"),
    # No operand: standard input once, never followed.
    sh("printf 'a\\n' > f; timeout 10 ./tail -f < f; echo $?", stdout="a\n0\n"),
]
