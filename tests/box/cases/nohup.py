# nohup: hang-ups ignored; output bound for a terminal goes to nohup.out. The
# terminal is a pseudo-terminal made by script.
from harness import case

USER = "korel-test"


def onterminal(command, **kw):
    return case(["sh", "-c", f"script -qec '{command}' /dev/null > /dev/null; " + kw.pop("then", "true")],
                binary="/bin/sh", **kw)


CASES = [
    # Output and the terminal's standard error are appended to nohup.out, mode 0600.
    onterminal('"$KOREL_BOX" nohup sh -c "echo out; echo err >&2"',
               then='cat nohup.out; stat -c %a nohup.out', stdout="out\nerr\n600\n"),
    onterminal('"$KOREL_BOX" nohup echo one; "$KOREL_BOX" nohup echo two',
               then='cat nohup.out', stdout="one\ntwo\n"),
    # With standard output on a file, no nohup.out.
    case(["sh", "-c", '"$KOREL_BOX" nohup echo x > f; cat f; test ! -e nohup.out && echo none'],
         binary="/bin/sh", stdout="x\nnone\n"),
    case(["nohup", "sh", "-c", "kill -HUP $$; echo alive"], stdout="alive\n"),
    case(["nohup", "sh", "-c", "exit 3"], status=3),
    case(["nohup", "nosuchcommand"], stderr="nohup: execvp nosuchcommand: No such file or directory\n",
         status=127),
    # An unwritable working directory: nohup.out cannot be made.
    case(["sh", "-c", "mkdir ro && chmod 555 ro && cd ro && setpriv --reuid korel-test --regid korel-test "
          "--clear-groups script -qec '\"$KOREL_BOX\" nohup echo x; echo status $?' /dev/null | tr -d '\\r'"],
         binary="/bin/sh", stdout="nohup: open nohup.out: Permission denied\nstatus 127\n"),
    case(["nohup"], stderr="usage: nohup cmd [arg ...]\n", status=1),
]
