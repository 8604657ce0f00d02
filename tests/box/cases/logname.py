# logname: the user of the login uid the kernel keeps for the process, else the
# terminal's login record.
import pwd

from harness import case

USAGE = "usage: logname\n"
TESTUID = pwd.getpwnam("korel-test").pw_uid

# The login uid is set in the case's own shell only; children inherit it.
def withloginuid(uid):
    return ["sh", "-c", f'echo {uid} > /proc/self/loginuid && exec "$KOREL_BOX" logname']


CASES = [
    case(withloginuid(TESTUID), binary="/bin/sh", stdout="korel-test\n"),
    case(withloginuid(0), binary="/bin/sh", stdout="root\n"),
    # A login uid that no account has.
    case(withloginuid(54321), binary="/bin/sh", stdin=None, stderr="logname: no login name\n", status=1),
    # No login uid, and standard input is no terminal with a login record.
    case(["sh", "-c", 'echo 4294967295 > /proc/self/loginuid 2>/dev/null; exec "$KOREL_BOX" logname'],
         binary="/bin/sh", stdin=None, stderr="logname: no login name\n", status=1),
    case(["logname", "--"], stderr=USAGE, status=1),
    case(["logname", "x"], stderr=USAGE, status=1),
    case(["logname", "-x"], stderr=USAGE, status=1),
    case(["sh", "-c", f'echo {TESTUID} > /proc/self/loginuid && exec "$KOREL_BOX" logname > /dev/full'],
         binary="/bin/sh", stderr="logname: ferror <stdout>: No space left on device\n", status=1),
]
