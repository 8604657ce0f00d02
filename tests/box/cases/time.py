# time: the command's status passed on, and its times on standard error.
from harness import case, Pattern

TIMES = rb"real \d+\.\d{6}\nuser \d+\.\d{6}\nsys \d+\.\d{6}\n"

CASES = [
    case(["time", "true"], stderr=Pattern(TIMES)),
    case(["time", "-p", "echo", "x"], stdout="x\n", stderr=Pattern(TIMES)),
    case(["time", "sh", "-c", "exit 3"], stderr=Pattern(TIMES), status=3),
    case(["time", "sh", "-c", "kill -9 $$"], stderr=Pattern(rb"Command terminated by signal 9\n" + TIMES),
         status=137),
    case(["time", "nosuchcommand"],
         stderr=Pattern(rb"time: execvp nosuchcommand: No such file or directory\n" + TIMES), status=127),
    case(["time"], stderr="usage: time [-p] cmd [arg ...]\n", status=1),
    case(["time", "-x", "true"], stderr="usage: time [-p] cmd [arg ...]\n", status=1),
    # Real time covers a sleep; user time a busy loop of the child (0.6 s of it, of
    # which at least 0.2 s is the loop's own user time).
    case(["sh", "-c", '"$KOREL_BOX" time sleep 1 2>&1 >/dev/null | awk \'/^real/ { exit !($2 >= 1) }\''],
         binary="/bin/sh"),
    case(["sh", "-c", '"$KOREL_BOX" time python3 -c "import time\nt = time.process_time()\n'
          'while time.process_time() - t < 0.6: pass" 2>&1 | awk \'/^user/ { exit !($2 >= 0.2) }\''],
         binary="/bin/sh"),
]
