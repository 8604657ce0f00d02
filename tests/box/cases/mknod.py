# mknod: devices and FIFOs, the type word before the operand count, number bounds.
from harness import case

USER = "korel-test"
USAGE = "usage: mknod [-m mode] name b|c|u major minor\n       mknod [-m mode] name p\n"


def sh(script, **kw):
    return case(["sh", "-c", script], binary="/bin/sh", **kw)


N = '"$KOREL_BOX" mknod'

CASES = [
    case(["mknod"], stderr=USAGE, status=1),
    case(["mknod", "n"], stderr=USAGE, status=1),
    case(["mknod", "n", "p", "1", "2"], stderr=USAGE, status=1),
    case(["mknod", "n", "b", "8"], stderr=USAGE, status=1),
    # The type word is judged first.
    case(["mknod", "n", "x", "1", "2"], stderr="mknod: invalid type 'x'\n", status=1),
    case(["mknod", "n", "bb", "1", "2"], stderr="mknod: invalid type 'bb'\n", status=1),
    case(["mknod", "n", "bb"], stderr="mknod: invalid type 'bb'\n", status=1),
    sh(f'umask 022 && {N} c c 1 3 && {N} b b 8 0 && {N} u u 4095 1048575 && {N} -m 600 p p && '
       f'stat -c "%F %t %T %a" c b u p',
       stdout="character special file 1 3 644\nblock special file 8 0 644\n"
              "character special file fff fffff 644\nfifo 0 0 600\n"),
    # Numbers the kernel cannot hold are refused, not folded into another device.
    case(["mknod", "n", "c", "4096", "0"], stderr="mknod: strtonum 4096: too large\n", status=1),
    case(["mknod", "n", "c", "0", "1048576"], stderr="mknod: strtonum 1048576: too large\n", status=1),
    case(["mknod", "n", "c", "-1", "0"], stderr="mknod: strtonum -1: too small\n", status=1),
    case(["mknod", "n", "c", "x", "0"], stderr="mknod: strtonum x: invalid\n", status=1),
    case(["mknod", "n", "p"], files={"n": ""}, stderr="mknod: mknod n: File exists\n", status=1),
    case(["mknod", "n", "c", "1", "3"], user=USER, stderr="mknod: mknod n: Operation not permitted\n",
         status=1),
]
