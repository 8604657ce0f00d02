# tar against GNU tar (in its ustar format): creating archives of the 100x1000-file
# grid and of the 1 GiB blob into a file (not /dev/null, where GNU skips reading the
# data), and extracting the box-made archives into a fresh directory.
import os
import subprocess

import korelbench
from korelbench import load, blob, grid, CACHE

# The inputs of the tree benchmark.
GRID = grid(100, 7, files=1000)
BIG = blob(1 << 30)
gridpath, big = GRID.materialize(), BIG.materialize()


def boxarchive(name, directory, what):
    """An archive made by the box under test, untimed, for the extraction loads."""
    path = os.path.join(CACHE, name)
    subprocess.run([korelbench.BOXPATH, "tar", "-cf", path, "-C", directory, what], check=True)
    return path


GRIDTAR = boxarchive("tar-grid.tar", gridpath, ".")
BIGTAR = boxarchive("tar-big.tar", os.path.dirname(big), os.path.basename(big))
GNU = ["tar", "--format=ustar"]

LOADS = [
    load("tar -c 100x1000 files", inputs={"t": GRID}, setup="rm -f out.tar",
         box=["tar", "-cf", "out.tar", "-C", "{t}", "."], peer=GNU + ["-cf", "out.tar", "-C", "{t}", "."],
         compare=None),
    load("tar -c 1 GiB file", inputs={"b": BIG}, setup="rm -f out.tar",
         box=f"{{box}} tar -cf out.tar -C \"$(dirname {{b}})\" \"$(basename {{b}})\"",
         peer=f"tar --format=ustar -cf out.tar -C \"$(dirname {{b}})\" \"$(basename {{b}})\"",
         compare=None),
    load("tar -x 100x1000 files", inputs={"t": GRID}, setup="rm -rf out && mkdir out",
         box=["tar", "-xf", GRIDTAR, "-C", "out"], peer=["tar", "-xf", GRIDTAR, "-C", "out"],
         compare=["out/d000/f0000", "out/d050/f0500", "out/d099/f0999"]),
    load("tar -x 1 GiB file", inputs={"b": BIG}, setup="rm -rf out && mkdir out",
         box=["tar", "-xf", BIGTAR, "-C", "out"], peer=["tar", "-xf", BIGTAR, "-C", "out"],
         compare=["out/" + os.path.basename(big)]),
]
