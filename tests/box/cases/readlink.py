# readlink: targets, canonical paths, -n, and failures.
from harness import case, Pattern

USAGE = "usage: readlink [-fn] path\n"

CASES = [
    case(["readlink"], stderr=USAGE, status=1),
    case(["readlink", "a", "b"], stderr=USAGE, status=1),
    case(["readlink", "l"], files={"l": {"symlink": "some/where"}}, stdout="some/where\n"),
    case(["readlink", "-n", "l"], files={"l": {"symlink": "x"}}, stdout="x"),
    case(["readlink", "f"], files={"f": ""}, stderr="readlink: readlink f: Invalid argument\n", status=1),
    case(["readlink", "-f", "d/../l/x"], files={"d/": {"dir": True}, "e/x": "", "l": {"symlink": "e"}},
         stdout="{dir}/e/x\n"),
    case(["readlink", "-f", "nope/x"], stderr="readlink: realpath nope/x: No such file or directory\n", status=1),
    case(["readlink", "a" * 4096], stderr="readlink: path too long\n", status=1),
    case(["readlink", "l"], files={"l": {"symlink": "x"}}, stdout_file="/dev/full",
         stderr=Pattern(r"readlink: .*No space left on device\n"), status=1),
]
