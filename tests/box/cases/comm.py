from harness import case

USAGE = "usage: comm [-123] file1 file2\n"
AB = {"a": "a\nb\nd\n", "b": "b\nc\nd\n"}


CASES = [
    case(["comm", "a", "b"], files=AB, stdout="a\n\t\tb\n\tc\n\t\td\n"),
    case(["comm", "-12", "a", "b"], files=AB, stdout="b\nd\n"),
    case(["comm", "-1", "-2", "a", "b"], files=AB, stdout="b\nd\n"),
    case(["comm", "-3", "a", "b"], files=AB, stdout="a\n\tc\n"),
    case(["comm", "-13", "a", "b"], files=AB, stdout="c\n"),
    case(["comm", "-23", "a", "b"], files=AB, stdout="a\n"),
    case(["comm", "-123", "a", "b"], files=AB, stdout=""),
    case(["comm", "e", "b"], files={"e": "", "b": "x\ny\n"}, stdout="\tx\n\ty\n"),
    case(["comm", "b", "e"], files={"e": "", "b": "x\ny\n"}, stdout="x\ny\n"),
    case(["comm", "a", "b"], files={"a": "x\n", "b": "a\nb\nx\ny\nz\n"},
         stdout="\ta\n\tb\n\t\tx\n\ty\n\tz\n"),
    # The newline takes part: a last line without one is another line.
    case(["comm", "a", "b"], files={"a": "x\ny", "b": "x\ny\n"}, stdout="\t\tx\ny\ty\n"),
    # Lines compare with their newlines, so "a\tb" comes before "a".
    case(["comm", "a", "b"], files={"a": "a\tb\na\nb\n", "b": "a\tb\nb\n"},
         stdout="\t\ta\tb\na\n\t\tb\n"),
    case(["comm", "a", "b"], files={"a": "a\n", "b": "a\tb\n"}, stdout="\ta\tb\na\n"),
    # Both from standard input: read alternately, closed once.
    case(["comm", "-", "-"], stdin="a\nb\nc\nd\n", stdout="a\n\tb\nc\n\td\n"),
    case(["comm", "-", "b"], files=AB, stdin="a\nb\nd\n", stdout="a\n\t\tb\n\tc\n\t\td\n"),
    case(["comm", "a"], files=AB, stderr=USAGE, status=1),
    case(["comm", "-4", "a", "b"], files=AB, stderr=USAGE, status=1),
    case(["comm", "a", "missing"], files=AB,
         stderr="comm: fopen missing: No such file or directory\n", status=1),
    case(["comm", "d", "b"], files={"d": {"dir": True}, "b": "x\n"},
         stderr="comm: getline d: Is a directory\n", status=1),
    case(["comm", "a", "b"], files=AB, stdout_file="/dev/full",
         stderr="comm: ferror <stdout>: No space left on device\n", status=1),
]
