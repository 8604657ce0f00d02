from harness import case

CASES = [
    case(["rev"], stdin="abc\n", stdout="cba\n"),
    case(["rev"], stdin="ab\u00e9\u20ac\U0001F600\n", stdout="\U0001F600\u20ac\u00e9ba\n"),
    case(["rev"], stdin="abc\nlast", stdout="cba\ntsal"),
    case(["rev"], stdin="\n\n", stdout="\n\n"),
    # Continuation bytes that start a line come last, as they are; a byte that
    # starts a character keeps the continuation bytes after it.
    case(["rev"], stdin=b"\x80\x81ab\n", stdout=b"ba\x80\x81\n"),
    case(["rev"], stdin=b"a\x80b\xc3\n", stdout=b"\xc3ba\x80\n"),
    case(["rev"], stdin=b"x\0y\n", stdout=b"y\0x\n"),
    case(["rev"], stdin="x" * 300000 + "y\n", stdout="y" + "x" * 300000 + "\n"),
    case(["rev", "a", "-"], files={"a": "12\n"}, stdin="34\n", stdout="21\n43\n"),
    case(["rev", "-x"], stderr="usage: rev [file ...]\n", status=1),
    case(["rev", "missing", "a"], files={"a": "12\n"}, stdout="21\n",
         stderr="rev: fopen missing: No such file or directory\n", status=1),
    # A read error ends the reading; the closing check reports it.
    case(["rev", "d"], files={"d": {"dir": True}}, stderr="rev: ferror d: Is a directory\n",
         status=1),
    case(["rev"], stdin="x\n", stdout_file="/dev/full",
         stderr="rev: ferror <stdout>: No space left on device\n", status=1),
]
