# flock: the command runs while the lock is held; util-linux flock is the other holder.
from harness import case

USAGE = "usage: flock [-nosux] file cmd [arg ...]\n"
# An independent holder of lock file l until the file "release" appears (bounded).
HOLD = ("/usr/bin/flock {mode} l sh -c 'touch held; i=0; while [ ! -e release ] && [ $i -lt 200 ]; do "
        "sleep 0.05; i=$((i+1)); done' & i=0; while [ ! -e held ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; ")


def held(mode, script, **kw):
    return case(["sh", "-c", HOLD.format(mode=mode) + script + '; s=$?; touch release; wait; exit $s'],
                binary="/bin/sh", **kw)


CASES = [
    case(["flock", "l", "sh", "-c", "exit 3"], status=3),
    case(["flock", "l", "sh", "-c", "kill -9 $$"], status=137),
    case(["flock", "l", "nosuchcommand"], stderr="flock: execvp nosuchcommand: No such file or directory\n",
         status=127),
    case(["flock", "x/y", "true"], stderr="flock: open x/y: No such file or directory\n", status=1),
    case(["sh", "-c", 'umask 022 && "$KOREL_BOX" flock new true && stat -c %a new'], binary="/bin/sh",
         stdout="644\n"),
    # With -o the command does not hold the lock descriptor; without it, it does.
    case(["sh", "-c", '"$KOREL_BOX" flock l sh -c "ls -l /proc/\\$\\$/fd | grep -c /l\\$"; '
          '"$KOREL_BOX" flock -o l sh -c "ls -l /proc/\\$\\$/fd | grep -c /l\\$"; exit 0'], binary="/bin/sh",
         stdout="1\n0\n"),
    held("-x", '"$KOREL_BOX" flock -n l echo ran', status=1),
    held("-s", '"$KOREL_BOX" flock -s -n l echo ran', stdout="ran\n"),
    held("-s", '"$KOREL_BOX" flock -x -n l echo ran', status=1),
    # Without -n it waits until the holder lets go.
    held("-x", '(sleep 0.3; touch release) & "$KOREL_BOX" flock l sh -c "test -e release && echo after"',
         stdout="after\n"),
    case(["flock", "l"], stderr=USAGE, status=1),
    case(["flock", "-q", "l", "true"], stderr=USAGE, status=1),
]
