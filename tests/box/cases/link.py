# link: the bare system call.
from harness import case

CASES = [
    case(["link"], stderr="usage: link target name\n", status=1),
    case(["link", "a"], stderr="usage: link target name\n", status=1),
    case(["link", "-f", "a", "b"], stderr="usage: link target name\n", status=1),
    case(["link", "a", "b"], files={"a": "1"}, after={"b": "1"}, check="test a -ef b"),
    case(["link", "a", "b"], files={"a": "1", "b": "2"}, stderr="link: link: File exists\n", status=1),
    case(["link", "nope", "b"], stderr="link: link: No such file or directory\n", status=1),
]
