# chgrp: group words, a group whose name is a number, the link matrix, refusals.
from harness import case
from linkmatrix import matrixcase

USAGE = "usage: chgrp [-h] [-R [-H | -L | -P]] group file ...\n"
USER = "korel-test"
ASUSER = f"setpriv --reuid={USER} --regid={USER} --clear-groups --"


def group(word, after, status=0, stderr=""):
    """chgrp on f (made by root, 0:0), then f's owner and group."""
    return case(["sh", "-c", f': > f && "$KOREL_BOX" chgrp {word} f; echo "$? $(stat -c %u:%g f)"'],
                binary="/bin/sh", stdout=f"{status} {after}\n", stderr=stderr, name=f"chgrp {word}")


CASES = [
    case(["chgrp"], stderr=USAGE, status=1),
    case(["chgrp", "0"], stderr=USAGE, status=1),
    case(["chgrp", "-r", "0", "f"], files={"f": ""}, stderr=USAGE, status=1),
    group("13", "0:13"),
    group(USER, "0:1001"),
    group("4294967294", "0:4294967294"),
    group("4294967296", "0:0", status=1, stderr="chgrp: strtonum 4294967296: too large\n"),
    group("no-such-group-x", "0:0", status=1, stderr="chgrp: strtonum no-such-group-x: invalid\n"),
    # A group named "1234" with another gid: the name wins over the number.
    case(["sh", "-c", ': > f && printf "root:x:0:\\n1234:x:4321:\\n" > grp &&'
          ' unshare -m sh -c \'mount --bind grp /etc/group && "$KOREL_BOX" chgrp 1234 f\';'
          ' echo "$? $(stat -c %g f)"'],
         binary="/bin/sh", stdout="0 4321\n"),
    matrixcase("chgrp 12345 op", "%g", 12345, "t"),
    matrixcase("chgrp -h 12345 op", "%g", 12345, "op"),
    matrixcase("chgrp -R 12345 op", "%g", 12345, "op"),
    matrixcase("chgrp -R -P 12345 op", "%g", 12345, "op"),
    matrixcase("chgrp -R -h 12345 op", "%g", 12345, "op"),
    matrixcase("chgrp -R -H 12345 op", "%g", 12345, "t t/x t/s t/s/y t/lf t/ld"),
    matrixcase("chgrp -R -L 12345 op", "%g", 12345, "t t/x t/s t/s/y out/f out/d out/d/k"),
    matrixcase("chgrp -R 12345 t", "%g", 12345, "t t/x t/s t/s/y t/lf t/ld"),
    # As an ordinary user: group 0 is refused, the user's own group is not.
    case(["chgrp", "0", "f"], files={"f": ""}, user=USER,
         stderr="chgrp: chown f: Operation not permitted\n", status=1),
    case(["sh", "-c", f': > f && chown {USER}:0 f && {ASUSER} "$KOREL_BOX" chgrp {USER} f;'
          ' echo "$? $(stat -c %u:%g f)"'], binary="/bin/sh", stdout="0 1001:1001\n"),
]
