# The dispatcher: names, the box's own name, the listing.
import os
from harness import case, Pattern

LISTING = Pattern(rb"\[? ?basename (\S+ )*\n")
OPTDEMO = os.environ.get("KOREL_OPTDEMO", "korel-optdemo")

CASES = [
    case(["korel-box"], stdout=LISTING, name="own name alone lists"),
    case(["korel-box", "korel-box"], stdout=LISTING, name="own name twice lists"),
    case(["korel-box", "nosuch", "a", "b"], stdout=LISTING, name="unknown name lists"),
    case(["/usr/local/bin/korel-box"], stdout=LISTING, name="own name as a path"),
    case(["nosuch"], stdout=LISTING, name="unknown link name lists"),
    case(["korel-box", ""], stdout=LISTING, name="empty name lists"),
    case(["true"], status=0),
    case(["/usr/bin/true"], status=0),
    case(["korel-box", "true"], status=0),
    case(["korel-box", "/bin/true/"], status=0, name="trailing slash ignored"),
    case(["false"], status=1),
    case(["korel-box", "false", "--help"], status=1),
    case(["true", "--help"], status=0),
    case(["./korel-box", "basename", "/a/b"], stdout="b\n", name="box as a path, then a utility"),
    # Messages carry argv[0] unchanged; usage lines carry none.
    case(["/some/where/basename", "-q"], stderr="usage: /some/where/basename path [suffix]\n", status=1),
    case(["/usr/bin/cat", "missing"], stderr="/usr/bin/cat: open missing: No such file or directory\n",
         status=1),
    case(["korel-box", "cat", "missing"], stderr="cat: open missing: No such file or directory\n",
         status=1),
    # The listing ignores write errors.
    case(["korel-box"], stdout_file="/dev/full", name="listing on a full device"),
    # The listing holds the table, in table order, and nothing on stderr.
    case(["korel-box"], check='"$KOREL_BOX" | tr " " "\\n" | grep -v "^$" > l; '
         'test "$(head -c1 l)" != i && ! grep -qx install l && ! grep -qx korel-box l',
         stdout=Pattern(rb".*"), name="listing leaves out install and the own name"),
    # Each start loads the C library alone (the static box loads nothing): the C++
    # runtime is linked in, so scripts running thousands of utilities do not pay
    # for loading and relocating it every time.
    case(["sh", "-c", 'ldd "$(readlink -f "$KOREL_BOX")" 2>/dev/null | grep -v -e linux-vdso -e "/libc\\.so" '
          '-e "ld-linux"; true'], binary="/bin/sh", stdout="", sanitized=False,
         name="only the C library is loaded"),
]
