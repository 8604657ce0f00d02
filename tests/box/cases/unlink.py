# unlink: the bare system call.
from harness import case

CASES = [
    case(["unlink"], stderr="usage: unlink file\n", status=1),
    case(["unlink", "a", "b"], files={"a": "", "b": ""}, stderr="usage: unlink file\n", status=1),
    case(["unlink", "a"], files={"a": ""}, after={"a": None}),
    case(["unlink", "d"], files={"d/x": ""}, stderr="unlink: unlink: 'd': Is a directory\n", status=1),
    case(["unlink", "nope"], stderr="unlink: unlink: 'nope': No such file or directory\n", status=1),
]
