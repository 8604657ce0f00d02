from harness import case

USAGE = "usage: paste [-s] [-d list] file ...\n"

CASES = [
    case(["paste", "a", "b"], files={"a": "1\n2\n", "b": "x\ny\n"}, stdout="1\tx\n2\ty\n"),
    # A shorter first file: later lines begin with its delimiter.
    case(["paste", "a", "b"], files={"a": "1\n", "b": "x\ny\nz\n"}, stdout="1\tx\n\ty\n\tz\n"),
    case(["paste", "a", "b"], files={"a": "1\n2\n3\n", "b": "x\n"}, stdout="1\tx\n2\t\n3\t\n"),
    case(["paste", "-d", ",;", "a", "b", "c"], files={"a": "a\n", "b": "b\n", "c": "c\n"},
         stdout="a,b;c\n"),
    case(["paste", "-d", ",", "a", "b", "c"], files={"a": "a\n", "b": "", "c": "c\n"},
         stdout="a,,c\n"),
    # The escaped zero is the empty delimiter.
    case(["paste", "-d", "\\0", "a", "b"], files={"a": "1\n2\n", "b": "x\ny\n"},
         stdout="1x\n2y\n"),
    case(["paste", "-d", "\u00e9\\n", "a", "b", "c"], files={"a": "1\n", "b": "2\n", "c": "3\n"},
         stdout="1\u00e92\n3\n"),
    # A last line without a newline is ended as if it had one.
    case(["paste", "a", "b"], files={"a": "1\n2", "b": "x\ny"}, stdout="1\tx\n2\ty\n"),
    case(["paste", "a", "b"], files={"a": "1", "b": "x\ny"}, stdout="1\tx\n\ty\n"),
    # Standard input named twice is one reader: its lines are shared out.
    case(["paste", "-", "-"], stdin="1\n2\n3\n", stdout="1\t2\n3\t\n"),
    case(["paste", "-d", ",", "-", "f", "-"], files={"f": "x\ny\n"}, stdin="1\n2\n3\n4\n",
         stdout="1,x,2\n3,y,4\n"),
    # Serial: each file one line; every non-empty file's line ends with a newline.
    case(["paste", "-s", "f"], files={"f": "x\ny\nz\n"}, stdout="x\ty\tz\n"),
    case(["paste", "-s", "-d", ",", "f", "e", "g"], files={"f": "x\ny", "e": "", "g": "1\n2\n"},
         stdout="x,y\n1,2\n"),
    case(["paste", "-s", "-d", ",;", "f"], files={"f": "a\nb\nc\nd\n"}, stdout="a,b;c,d\n"),
    case(["paste", "-s", "f"], files={"f": "a\n\nb\n"}, stdout="a\t\tb\n"),
    # Bytes that do not decode come out as U+FFFD; NUL characters pass.
    case(["paste", "a", "b"], files={"a": b"\xff\xc3(\n", "b": b"\xe2\x82\n"},
         stdout="\ufffd\ufffd(\t\ufffd\n"),
    case(["paste", "a"], files={"a": b"\xef\xbf\xbd\0\xc3\xa9\n"}, stdout=b"\xef\xbf\xbd\0\xc3\xa9\n"),
    case(["paste", "a"], files={"a": b"x\xe2\x82"}, stdout="x\ufffd\n"),
    case(["paste"], stderr=USAGE, status=1),
    case(["paste", "-d", "", "a"], files={"a": ""}, stderr=USAGE, status=1),
    case(["paste", "-x", "a"], files={"a": ""}, stderr=USAGE, status=1),
    # A file that cannot be opened ends paste before any output.
    case(["paste", "a", "missing"], files={"a": "1\n"},
         stderr="paste: fopen missing: No such file or directory\n", status=1),
    case(["paste", "d"], files={"d": {"dir": True}}, stderr="fgetrune d: Is a directory\n",
         status=1),
    case(["paste", "a"], files={"a": "1\n"}, stdout_file="/dev/full",
         stderr="paste: ferror <stdout>: No space left on device\n", status=1),
    case(["paste", "a"], files={"a": "1\n" * 200000}, stdout_file="/dev/full",
         stderr="fputrune <stdout>: No space left on device\n", status=1),
]
