# env: the environment printed, emptied, changed and handed to a command.
from harness import case, Pattern

USAGE = "usage: env [-i] [-u var] ... [var=value] ... [cmd [arg ...]]\n"

CASES = [
    # No arguments: the environment, one string a line, in its order.
    case(["sh", "-c", '"$KOREL_BOX" env > mine && /usr/bin/env > theirs && cmp mine theirs'], binary="/bin/sh"),
    case(["env"], env={"A": "1"}, stdout=Pattern(rb"(.*\n)?A=1\n(.*\n)?")),
    case(["env", "-i"], stdout=""),
    case(["env", "-i", "A=1"], stdout="A=1\n"),
    case(["env", "-i", "A=1", "B=x=y"], stdout="A=1\nB=x=y\n"),
    case(["env", "-u", "HOME", "printenv", "HOME"], status=1),
    case(["env", "A=1", "sh", "-c", "echo $A"], stdout="1\n"),
    # The emptied environment can still grow: the command sees what was added.
    case(["env", "-i", "A=1", "/bin/sh", "-c", "echo $A; B=2; export B; /usr/bin/env | sort"],
         stdout=Pattern(rb"1\nA=1\nB=2\n(PWD=.*\n)?")),
    # An operand with "=" after the command goes to the command.
    case(["env", "printf", "%s\\n", "X=1"], stdout="X=1\n"),
    # The command is searched with the PATH of the new environment.
    case(["env", "-i", "PATH=/nowhere", "ls"], stderr="env: execvp ls: No such file or directory\n", status=127),
    case(["env", "./plain"], files={"plain": {"data": "", "mode": 0o644}},
         stderr="env: execvp ./plain: Permission denied\n", status=126),
    case(["env", "-i", "A=1"], stdout_file="/dev/full", stderr="env: ferror <stdout>: No space left on device\n",
         status=1),
    case(["env", "-x"], stderr=USAGE, status=1),
    case(["env", "-u"], stderr=USAGE, status=1),
    # Options act in their order: -i after -u, assignments after both.
    case(["env", "-u", "A", "-i", "B=2"], env={"A": "1"}, stdout="B=2\n"),
    # Options end at the first operand: this -u is the command.
    case(["env", "-i", "A=1", "-u", "A"], stderr="env: execvp -u: No such file or directory\n", status=127),
]
