# dd against GNU dd with the same operands plus status=noxfer (LC_ALL=C): direct
# copies of large and small blocks, gathering small reads into large writes,
# and a case conversion. The box knows only b and k, so a mebibyte is 1024k.
from korelbench import load, blob

GIB = {"in": blob(1 << 30, seed=11)}
QUARTER = {"in": blob(256 << 20, seed=12)}
NOXFER = ["status=noxfer"]


def dd(name, operands, inputs=None, compare="stdout", setup=None):
    return load(name, inputs=inputs or {}, box=["dd"] + operands, peer=["dd"] + operands + NOXFER,
                compare=compare, setup=setup)


LOADS = [
    dd("dd bs=1024k 1G file to file", ["if={in}", "of=out", "bs=1024k"], GIB, compare=["out"], setup="rm -f out"),
    dd("dd bs=1024k 1G to /dev/null", ["if={in}", "of=/dev/null", "bs=1024k"], GIB),
    dd("dd bs=512 1G to /dev/null", ["if={in}", "of=/dev/null", "bs=512"], GIB),
    dd("dd bs=512 /dev/zero count=4000000", ["if=/dev/zero", "of=/dev/null", "bs=512", "count=4000000"]),
    dd("dd ibs=512 obs=64k 256M", ["if={in}", "ibs=512", "obs=64k"], QUARTER),
    dd("dd conv=ucase 256M", ["if={in}", "conv=ucase"], QUARTER),
    dd("dd bs=64k conv=ucase 256M", ["if={in}", "bs=64k", "conv=ucase"], QUARTER),
]
