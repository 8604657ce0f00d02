# mkfifo: FIFOs with the umask, or with -m exactly.
from harness import case

USAGE = "usage: mkfifo [-m mode] name ...\n"


def sh(script, **kw):
    return case(["sh", "-c", script], binary="/bin/sh", **kw)


CASES = [
    case(["mkfifo"], stderr=USAGE, status=1),
    sh('umask 022 && "$KOREL_BOX" mkfifo f && "$KOREL_BOX" mkfifo -m 666 g && stat -c "%F %a" f g',
       stdout="fifo 644\nfifo 666\n"),
    sh('umask 077 && "$KOREL_BOX" mkfifo -m 600 -m 640 f && stat -c %a f', stdout="640\n"),
    case(["mkfifo", "f", "g"], files={"f": ""}, stderr="mkfifo: mkfifo f: File exists\n", status=1,
         check="test -p g"),
]
