# kill: the signal chosen by the first argument, sent to a catcher that records
# what it gets; the -l listing; operands all parsed before anything is sent.
import sys

from harness import case

USAGE = ("usage: kill [-s signame | -num | -signame] pid ...\n"
         "       kill -l [num]\n")
NAMES = ("0 ABRT ALRM BUS CHLD CONT FPE HUP ILL INT KILL PIPE QUIT SEGV STOP TERM TSTP TTIN TTOU USR1 "
         "USR2 URG").replace(" ", "\n") + "\n"

# Runs each row against a fresh catcher: kill's arguments (PID stands for the
# catcher's id), then the signal the catcher must record ("died 9" when it must
# be killed, "none" when nothing may arrive), and kill's status.
SIGNALS = r"""
import os, signal, subprocess, sys, time
box = os.environ["KOREL_BOX"]
CATCHER = '''
import signal, sys, time
def record(n, frame):
    with open(sys.argv[1], "a") as f:
        f.write("%d\\n" % n)
for s in (1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15, 17, 18, 20, 21, 22, 23):
    signal.signal(s, record)
open(sys.argv[2], "w").close()
end = time.monotonic() + 20
while time.monotonic() < end:
    time.sleep(0.01)
'''
ROWS = [
    ([], "15", 0), (["-9"], "died 9", 0), (["-KILL"], "died 9", 0), (["-kill"], "died 9", 0),
    (["-s", "KILL"], "died 9", 0), (["-s", "kill"], "died 9", 0), (["-HUP"], "1", 0), (["-hup"], "1", 0),
    (["-s", "USR1"], "10", 0), (["-12"], "12", 0), (["-0"], "none", 0), (["-s", "0"], "none", 0),
    (["--"], "15", 0), (["-INT", "--"], "2", 0), (["-s", "TERM", "--"], "15", 0), (["-URG"], "23", 0),
    # The mend: a bad operand after a good one sends nothing.
    (["-USR1", "PID", "abc"], "none", 1),
]
failures = 0
for n, (args, want, status) in enumerate(ROWS):
    log, ready = f"log{n}", f"ready{n}"
    catcher = subprocess.Popen([sys.executable, "-c", CATCHER, log, ready])
    deadline = time.monotonic() + 10
    while not os.path.exists(ready) and time.monotonic() < deadline:
        time.sleep(0.01)
    argv = [a.replace("PID", str(catcher.pid)) for a in args]
    if "PID" not in args:
        argv.append(str(catcher.pid))
    r = subprocess.run([box, "kill"] + argv, capture_output=True)
    got = "none"
    deadline = time.monotonic() + (0.3 if want == "none" else 10)
    while time.monotonic() < deadline:
        if catcher.poll() is not None:
            got = f"died {-catcher.returncode}"
            break
        if os.path.exists(log) and open(log).read().strip():
            got = open(log).read().strip()
            break
        time.sleep(0.01)
    if catcher.poll() is None:
        catcher.kill()
    catcher.wait()
    if got != want or r.returncode != status:
        failures += 1
        print(f"kill {args}: got {got} status {r.returncode} {r.stderr!r}, want {want} status {status}")
print("ok" if failures == 0 else "failed")
"""

CASES = [
    case(["python3", "-c", SIGNALS], binary=sys.executable, stdout="ok\n", timeout=60,
         name="signals to a catcher"),
    # -0 on a pid that is gone: a warning and status 1.
    case(["sh", "-c", 'sh -c "exit 0" & p=$!; wait $p; "$KOREL_BOX" kill -0 $p 2>&1 | sed "s/ $p:/ N:/"; exit 0'],
         binary="/bin/sh", stdout="kill: kill N: No such process\n"),
    # Two pids, one gone: the other is still signalled, status 1.
    case(["sh", "-c", 'exec 2>/dev/null; sh -c "exit 0" & gone=$!; wait $gone; sleep 5 & live=$!; '
          '"$KOREL_BOX" kill $gone $live 2>/dev/null; s=$?; wait $live; echo $s $?'],
         binary="/bin/sh", stdout="1 143\n"),
    # The listing.
    case(["kill", "-l"], stdout=NAMES),
    case(["kill", "-l", "9"], stdout="KILL\n"),
    case(["kill", "-l", "137"], stdout="KILL\n"),
    case(["kill", "-l", "0"], stdout="0\n"),
    case(["kill", "-l", "151"], stdout="URG\n"),
    case(["kill", "-l", "128"], stderr="kill: 128: bad signal number\n", status=1),
    case(["kill", "-l", "16"], stderr="kill: 16: bad signal number\n", status=1),
    case(["kill", "-l", "x"], stderr="kill: strtonum x: invalid\n", status=1),
    case(["kill", "-l", "5", "6"], stderr=USAGE, status=1),
    case(["kill", "-l"], stdout_file="/dev/full", stderr="kill: ferror <stdout>: No space left on device\n",
         status=1),
    # Bad signals and the usage cases.
    case(["kill", "-16", "1"], stderr="kill: 16: bad signal number\n", status=1),
    case(["kill", "-s", "RTMIN", "1"], stderr="kill: RTMIN: bad signal name\n", status=1),
    case(["kill", "-sKILL", "1"], stderr="kill: sKILL: bad signal name\n", status=1),
    case(["kill", "-", "1"], stderr="kill: : bad signal name\n", status=1),
    case(["kill", "-SIGKILL", "1"], stderr="kill: SIGKILL: bad signal name\n", status=1),
    case(["kill"], stderr=USAGE, status=1),
    case(["kill", "-s"], stderr=USAGE, status=1),
    case(["kill", "-9"], stderr=USAGE, status=1),
    case(["kill", "--"], stderr=USAGE, status=1),
    case(["kill", "x"], stderr="kill: strtonum x: invalid\n", status=1),
    case(["kill", "2147483648"], stderr="kill: strtonum 2147483648: too large\n", status=1),
    # Every process the caller may signal, only inside a pid namespace of its own.
    case(["sh", "-c", 'unshare -pf --mount-proc true 2>/dev/null || { echo 0; exit; }; '
          'unshare -pf --mount-proc sh -c \'sleep 30 & sleep 30 & "$KOREL_BOX" kill -9 -- -1; wait; '
          'cat /proc/[0-9]*/comm | grep -c sleep; true\''], binary="/bin/sh", stdout="0\n", timeout=40),
    case(["sh", "-c", 'unshare -pf --mount-proc true 2>/dev/null || { echo 143 143; exit; }; '
          'unshare -pf --mount-proc sh -c \'sleep 30 & a=$!; sleep 30 & b=$!; "$KOREL_BOX" kill -- -1; '
          'wait $a; x=$?; wait $b; echo $x $?\' 2>/dev/null'], binary="/bin/sh", stdout="143 143\n", timeout=40),
]
