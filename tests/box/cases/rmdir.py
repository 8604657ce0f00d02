# rmdir: empty directories, with -p their parents up to (never including) "/" or ".".
from harness import case

USAGE = "usage: rmdir [-p] dir ...\n"

CASES = [
    case(["rmdir"], stderr=USAGE, status=1),
    case(["rmdir", "-p"], stderr=USAGE, status=1),
    case(["rmdir", "-x", "d"], files={"d": {"dir": True}}, stderr=USAGE, status=1),
    case(["rmdir", "d", "e/"], files={"d": {"dir": True}, "e": {"dir": True}},
         after={"d": None, "e": None}),
    # A failure is reported and the next operand still removed.
    case(["rmdir", "full", "nope", "f", "d"], files={"full/x": "", "f": "", "d": {"dir": True}},
         stderr="rmdir: rmdir full: Directory not empty\n"
                "rmdir: rmdir nope: No such file or directory\nrmdir: rmdir f: Not a directory\n",
         status=1, after={"full/x": "", "d": None}),
    case(["rmdir", "-p", "a/b/c"], files={"a/b/c": {"dir": True}}, after={"a": None}),
    case(["rmdir", "-p", "a//b/c/"], files={"a/b/c": {"dir": True}}, after={"a": None}),
    case(["rmdir", "-p", "./a/b"], files={"a/b": {"dir": True}}, after={"a": None}),
    case(["rmdir", "-p", "a/b"], files={"a/b": {"dir": True}, "a/x": ""},
         stderr="rmdir: rmdir a: Directory not empty\n", status=1, after={"a/b": None, "a/x": ""}),
    case(["rmdir", "-p", "a/b", "c"], files={"a/b": {"dir": True}},
         stderr="rmdir: rmdir c: No such file or directory\n", status=1, after={"a": None}),
    # An absolute path goes up to, and never tries, the root.
    case(["sh", "-c", 'd=$(mktemp -d /korel-rmdir.XXXXXX) && mkdir "$d/y" && "$KOREL_BOX" rmdir -p "$d/y"'
          ' && test ! -e "$d"'], binary="/bin/sh"),
]
