from harness import case

CASES = [
    case(["echo"], stdout="\n"),
    case(["echo", "a", "b", "c"], stdout="a b c\n"),
    case(["echo", "a  b", "", "c"], stdout="a  b  c\n"),
    case(["echo", "-n", "a", "b"], stdout="a b"),
    case(["echo", "-n"], stdout=""),
    case(["echo", "-nn", "a"], stdout="-nn a\n"),
    case(["echo", "-e", "a\\tb"], stdout="-e a\\tb\n"),
    case(["echo", "a", "-n"], stdout="a -n\n"),
    case(["echo", "--", "a"], stdout="-- a\n"),
    case(["echo", "-n", "-n"], stdout="-n"),
    case(["echo", "x"], stdout_file="/dev/full",
         stderr="echo: ferror <stdout>: No space left on device\n", status=1),
]
