# md5sum, the SHA utilities and cksum against their GNU peers on 256 MiB of random
# bytes, and cmp of two equal 1 GiB files (tree.py's blob and a copy made once).
# GNU has no sha512-224sum or sha512-256sum: sha512sum is their peer, and the
# outputs are not compared.
import os
import shutil

from korelbench import load, blob, Input, CACHE

MIB = 1 << 20
BLOB = {"in": blob(256 * MIB)}
BIG = blob(1 << 30)


def copyonce(source):
    copy = os.path.join(CACHE, os.path.basename(source) + "-copy")
    if not os.path.exists(copy):
        shutil.copyfile(source, copy + ".part")
        os.rename(copy + ".part", copy)
    return copy


big = BIG.materialize()
BIGCOPY = copyonce(big)

LOADS = [
    load(f"{utility} 256M", inputs=BLOB, box=[utility, "{in}"], peer=[utility, "{in}"])
    for utility in ["md5sum", "sha1sum", "sha224sum", "sha256sum", "sha384sum", "sha512sum"]
] + [
    load(f"{utility} 256M (peer sha512sum)", inputs=BLOB, box=[utility, "{in}"], peer=["sha512sum", "{in}"],
         compare=None)
    for utility in ["sha512-224sum", "sha512-256sum"]
] + [
    load("cksum 256M", inputs=BLOB, box=["cksum", "{in}"], peer=["cksum", "{in}"]),
    load("cmp equal 1G", inputs={"a": BIG}, box=["cmp", "{a}", BIGCOPY], peer=["cmp", "{a}", BIGCOPY]),
]
