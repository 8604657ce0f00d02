"""The link fixture of the ownership and mode tests.

An operand link op to the directory t; inside t a file, a subdirectory, and links
to a file and to a directory outside the tree (out/f, out/d). A case runs one
command on an operand and prints the names whose owner, group or mode then shows
the mark; links are examined themselves, not followed.
"""
from harness import case

NAMES = "op t t/x t/s t/s/y t/lf t/ld out/f out/d out/d/k"
FIXTURE = ("mkdir -p out/d t/s && : > out/f && : > out/d/k && : > t/x && : > t/s/y &&"
           " chmod 644 out/f out/d/k t/x t/s/y && chmod 755 out/d t t/s &&"
           " ln -s ../out/f t/lf && ln -s ../out/d t/ld && ln -s t op")


def matrixcase(command, field, mark, changed, status=0, stderr="", prefix="", name=None, files=None):
    script = (f'{FIXTURE} && {prefix}"$KOREL_BOX" {command}; s=$?;'
              f' for n in {NAMES}; do [ "$(stat -c {field} "$n")" = {mark} ] && printf "%s " "$n"; done;'
              ' echo "status $s"')
    expected = "".join(n + " " for n in changed.split()) + f"status {status}\n"
    return case(["sh", "-c", script], binary="/bin/sh", stdout=expected, stderr=stderr, files=files,
                name=name or f"{command} changes: {changed or 'nothing'}")
