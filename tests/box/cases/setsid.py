# setsid: the command leads a new session, in the same process unless it must fork.
from harness import case

SESSION = 'echo $$ $(sed "s/.*) //" /proc/$$/stat | cut -d" " -f4)'
# Waits (bounded) for the file out, then checks that its pid leads its session.
LEADS = ('i=0; while [ ! -s out ] && [ $i -lt 200 ]; do sleep 0.02; i=$((i+1)); done; '
         'read pid sid < out; [ "$pid" = "$sid" ] && echo leads')

CASES = [
    # Not a group leader: no fork, the command keeps setsid's pid.
    case(["sh", "-c", f'"$KOREL_BOX" setsid sh -c \'{SESSION}\' > out & p=$!; wait $p; '
          'read pid sid < out; [ "$pid" = $p ] && [ "$sid" = $p ] && echo same'], binary="/bin/sh",
         stdout="same\n"),
    # -f, and a group leader: the parent exits 0 at once, the child goes on in its own session.
    case(["sh", "-c", f'"$KOREL_BOX" setsid -f sh -c \'sleep 0.3; {SESSION} > out\'; echo $?; '
          '[ -s out ] || echo "not yet"; ' + LEADS], binary="/bin/sh", stdout="0\nnot yet\nleads\n"),
    # A group leader (a job of a shell with job control, on a terminal) forks too.
    case(["sh", "-c", "script -qec 'sh -c \"set -m; \\\"$KOREL_BOX\\\" setsid sh ./job & wait; "
          "test -s out || echo not yet\"' /dev/null | tr -d '\\r'; " + LEADS], binary="/bin/sh",
         files={"job": f"sleep 0.3; {SESSION} > out\n"}, stdout="not yet\nleads\n"),
    case(["setsid", "sh", "-c", "exit 3"], status=3),
    case(["setsid", "nosuchcommand"], stderr="setsid: execvp nosuchcommand: No such file or directory\n",
         status=127),
    case(["setsid"], stderr="usage: setsid cmd [-f] [arg ...]\n", status=1),
    case(["setsid", "-x", "true"], stderr="usage: setsid cmd [-f] [arg ...]\n", status=1),
]
