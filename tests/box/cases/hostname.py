# hostname: read the host name; set it only inside a namespace of its own.
import os

from harness import case

USAGE = "usage: hostname [name]\n"
NODE = os.uname().nodename

CASES = [
    case(["hostname"], stdout=f"{NODE}\n"),
    case(["hostname"], user="korel-test", stdout=f"{NODE}\n"),
    # Set in a UTS namespace of the case's own, then read back there.
    case(["unshare", "-u", "sh", "-c", '"$KOREL_BOX" hostname korel-case-host && "$KOREL_BOX" hostname && hostname'],
         binary="/usr/bin/unshare", stdout="korel-case-host\nkorel-case-host\n"),
    case(["unshare", "-u", "sh", "-c", '"$KOREL_BOX" hostname ' + "h" * 65 + '; echo $?; "$KOREL_BOX" hostname'],
         binary="/usr/bin/unshare", stdout=f"1\n{NODE}\n", stderr="hostname: sethostname: Invalid argument\n"),
    case(["hostname", "korel-case-host"], user="korel-test",
         stderr="hostname: sethostname: Operation not permitted\n", status=1),
    case(["hostname", "a", "b"], stderr=USAGE, status=1),
    case(["hostname", "-x"], stderr=USAGE, status=1),
    # Options end at "--"; a name after it may begin with "-" (refused here as a user).
    case(["hostname", "--", "-h"], user="korel-test",
         stderr="hostname: sethostname: Operation not permitted\n", status=1),
    case(["hostname"], stdout_file="/dev/full", stderr="hostname: ferror <stdout>: No space left on device\n",
         status=1),
]
