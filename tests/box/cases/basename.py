from harness import case

USAGE = "usage: basename path [suffix]\n"

CASES = [
    case(["basename", "/usr/lib/"], stdout="lib\n"),
    case(["basename", "/"], stdout="/\n"),
    case(["basename", "///"], stdout="/\n"),
    case(["basename", ""], stdout=".\n"),
    case(["basename", "file.c", ".c"], stdout="file\n"),
    case(["basename", ".c", ".c"], stdout=".c\n"),
    case(["basename", "a.c", "b.c"], stdout="a.c\n"),
    case(["basename", "/x/y.tar.gz/", ".gz"], stdout="y.tar\n"),
    case(["basename", "--", "-x"], stdout="-x\n"),
    case(["basename", "-"], stdout="-\n"),
    case(["basename"], stderr=USAGE, status=1),
    case(["basename", "a", "b", "c"], stderr=USAGE, status=1),
    case(["basename", "-x", "a"], stderr=USAGE, status=1),
    case(["basename", "a"], stdout_file="/dev/full",
         stderr="basename: ferror <stdout>: No space left on device\n", status=1),
]
