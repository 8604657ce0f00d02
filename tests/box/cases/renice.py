# renice: niceness of processes run as games (a user no other test runs as),
# read from /proc/PID/stat after the last ")".
import os

from harness import case

USAGE = "usage: renice -n num [-g | -p | -u] id ...\n"
# Shell helpers: start N as games at niceness M, and print a process's niceness.
HELPERS = r'''
pids=
# A sleep as games at niceness $1; waits (bounded) until the sleep itself runs.
start() {
    setpriv --reuid games --regid games --clear-groups nice -n "$1" sleep 30 & last=$!; pids="$pids $last"
    i=0; while [ "$(cat /proc/$last/comm 2>/dev/null)" != sleep ] && [ $i -lt 200 ]; do sleep 0.02; i=$((i+1)); done
}
nicenessof() { sed 's/.*) //' /proc/$1/stat | cut -d' ' -f17; }
R="$KOREL_BOX renice"
'''


def sh(script, **kw):
    """A case run under a lock on this file, shared by both boxes' runs, which run
    at the same time: renice -u games reaches every games process."""
    return case(["/usr/bin/flock", os.path.abspath(__file__), "sh", "-c",
                 HELPERS + script + "\nkill $pids 2>/dev/null; exit 0"], binary="/usr/bin/flock", **kw)


CASES = [
    sh('start 10; p=$last; $R -n 5 $p; nicenessof $p; $R -n 5 -p $p; nicenessof $p', stdout="15\n19\n"),
    # Lowering needs a privilege games lacks.
    sh('start 10; p=$last; setpriv --reuid games --regid games --clear-groups $R -n -5 $p 2>err; echo $?; '
       'sed "s/ $p:/ N:/" err; nicenessof $p',
       stdout="1\nrenice: setpriority N: Permission denied\n10\n"),
    # A user's processes all get the lowest niceness among them plus the increment.
    sh('start 3; a=$last; start 7; b=$last; $R -n 2 -u games; nicenessof $a; nicenessof $b', stdout="5\n5\n"),
    sh('start 3; p=$last; $R -n 1 -u nosuchuser games; echo $?; nicenessof $p',
       stdout="1\n4\n", stderr="renice: getpwnam nosuchuser: no user found\n"),
    # A number is looked up as a name.
    case(["renice", "-n", "1", "-u", "65534"], stderr="renice: getpwnam 65534: no user found\n", status=1),
    # A process group made with setsid: every process of it moves.
    sh('setsid sh -c "sleep 30 & sleep 30 & wait" & g=$!; pids="$pids $g"; i=0; '
       'while [ "$(ps -o pid= -g $g | wc -l)" -lt 3 ] && [ $i -lt 200 ]; do sleep 0.02; i=$((i+1)); done; '
       '$R -n 4 -g $g; for q in $(ps -o pid= -g $g); do nicenessof $q; done | sort -u; kill -- -$g',
       stdout="4\n"),
    case(["renice", "-n", "21", "1"], stderr="renice: strtonum 21: too large\n", status=1),
    case(["renice", "-n", "1", "0"], stderr="renice: strtonum 0: too small\n", status=1),
    case(["renice", "1"], stderr=USAGE, status=1),
    case(["renice", "-n", "1"], stderr=USAGE, status=1),
    case(["renice", "-x", "-n", "1", "1"], stderr=USAGE, status=1),
]
