# split against GNU split: 1000-line pieces of 2M lines of text, 10 MiB pieces of
# 256 MiB and 64 KiB pieces of 64 MiB; the first, a middle and the last piece of
# both sides must agree.
from korelbench import load, text, blob


def piece(index, length=2, base=26):
    digits = []
    for _ in range(length):
        digits.append(chr(ord("a") + index % base))
        index //= base
    return "x" + "".join(reversed(digits))


def pieces(count, length=2):
    return [piece(0, length), piece(count // 2, length), piece(count - 1, length)]


F = text(2_000_000)
BIG = blob(256 << 20)
MID = blob(64 << 20, seed=11)
CLEAN = "rm -f x*"

LOADS = [
    load("split -a 3 -l 1000 text", inputs={"f": F}, setup=CLEAN,
         box=["split", "-a", "3", "-l", "1000", "{f}"], peer=["split", "-a", "3", "-l", "1000", "{f}"],
         compare=pieces(2000, 3)),
    load("split -b 10M 256M", inputs={"f": BIG}, setup=CLEAN, box=["split", "-b", "10M", "{f}"],
         peer=["split", "-b", "10M", "{f}"], compare=pieces(26), runs=3),
    load("split -a 3 -b 64k 64M", inputs={"f": MID}, setup=CLEAN,
         box=["split", "-a", "3", "-b", "64k", "{f}"], peer=["split", "-a", "3", "-b", "64k", "{f}"],
         compare=pieces(1024, 3)),
]
