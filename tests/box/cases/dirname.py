from harness import case

USAGE = "usage: dirname path\n"

CASES = [
    case(["dirname", "/usr/lib"], stdout="/usr\n"),
    case(["dirname", "/usr/lib/"], stdout="/usr\n"),
    case(["dirname", "lib"], stdout=".\n"),
    case(["dirname", "/"], stdout="/\n"),
    case(["dirname", "/usr"], stdout="/\n"),
    case(["dirname", "a//b//"], stdout="a\n"),
    case(["dirname", ""], stdout=".\n"),
    case(["dirname", "--", "-x/y"], stdout="-x\n"),
    case(["dirname", "a", "b"], stderr=USAGE, status=1),
    case(["dirname"], stderr=USAGE, status=1),
    case(["/bin/dirname", "-v"], stderr="usage: /bin/dirname path\n", status=1),
    case(["dirname", "a/b"], stdout_file="/dev/full",
         stderr="dirname: ferror <stdout>: No space left on device\n", status=1),
]
