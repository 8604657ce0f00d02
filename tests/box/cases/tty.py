# tty: the terminal on standard input, on a pseudo-terminal and off one.
from harness import case, Pattern

USAGE = "usage: tty\n"

# script gives the command a pseudo-terminal; readlink names the same terminal.
def onterminal(command):
    return ["script", "-qec", command, "/dev/null"]


CASES = [
    case(onterminal('"$KOREL_BOX" tty; echo $?; readlink /proc/self/fd/0'), binary="/usr/bin/script",
         stdout=Pattern(rb"(/dev/pts/[0-9]+)\r\n0\r\n\1\r\n")),
    case(onterminal('"$KOREL_BOX" tty > /dev/full; echo $?'), binary="/usr/bin/script",
         stdout="tty: ferror <stdout>: No space left on device\r\n2\r\n"),
    case(["sh", "-c", '"$KOREL_BOX" tty < f'], binary="/bin/sh", files={"f": "text\n"}, stdout="not a tty\n",
         status=1),
    case(["tty"], stdin="text\n", stdout="not a tty\n", status=1),
    case(["tty"], stdin=None, stdout="not a tty\n", status=1),
    case(["tty", "x"], stderr=USAGE, status=2),
    case(["tty", "-x"], stderr=USAGE, status=2),
    case(["tty", "--", "x"], stderr=USAGE, status=2),
    case(["tty"], stdout_file="/dev/full", stderr="tty: ferror <stdout>: No space left on device\n", status=2),
]
