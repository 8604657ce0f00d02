# cp -R, rm -rf and mv across file systems against GNU cp, rm and mv, on a tree of
# 100 directories of 1,000 files (0 to 4 KiB each) and on one 1 GiB file. The moves
# go from the working directory to a tmpfs mounted for the run (root), else /dev/shm.
# Everything the commands make is removed again in the untimed setup.
import atexit
import os
import subprocess

from korelbench import load, blob, grid, CACHE


def scratchfs():
    """A tmpfs of our own, unmounted again at exit; /dev/shm when we cannot mount."""
    point = os.path.join(CACHE, f"tmpfs-{os.getpid()}")
    if os.getuid() == 0:
        os.makedirs(point, exist_ok=True)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=6g", "tmpfs", point]).returncode == 0:
            atexit.register(lambda: (subprocess.run(["umount", point]), os.rmdir(point)))
            return point
    return "/dev/shm"


GRID = grid(100, 7, files=1000)
BIG = blob(1 << 30)
grid, big = GRID.materialize(), BIG.materialize()
TMPFS = scratchfs()
# Each side moves into a directory named after its own working directory.
AWAY = f'"{TMPFS}/$(basename "$PWD")"'

LOADS = [
    load("cp -R 100x1000 files", inputs={"t": GRID}, setup="rm -rf copy",
         box=["cp", "-R", "{t}", "copy"], peer=["cp", "-R", "{t}", "copy"],
         compare=["copy/d000/f0000", "copy/d099/f0999"]),
    load("cp 1 GiB file", inputs={"b": BIG}, setup="rm -f copy",
         box=["cp", "{b}", "copy"], peer=["cp", "{b}", "copy"], compare=["copy"]),
    load("rm -rf 100x1000 files", inputs={"t": GRID}, setup=f"rm -rf victim && cp -R {grid} victim",
         box=["rm", "-rf", "victim"], peer=["rm", "-rf", "victim"], compare=None),
    load("mv 100x1000 files to tmpfs", inputs={"t": GRID},
         setup=f"rm -rf {AWAY} src && cp -R {grid} src",
         box=f"{{box}} mv src {AWAY}", peer=f"mv src {AWAY}", compare=None),
    load("mv 1 GiB file to tmpfs", inputs={"b": BIG},
         setup=f"rm -rf {AWAY} && cp {big} big",
         box=f"{{box}} mv big {AWAY}", peer=f"mv big {AWAY}", compare=None),
]
