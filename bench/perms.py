# du, chmod -R and chown -R against GNU du, chmod and chown (run as root). du over
# /usr and over a tree of 100,000 files in 33,333 directories; the tree utilities
# over one copy of that tree made once, put back to a known state in the setup.
# GNU du counts hard links once and rounds to 1 KiB by default: -l -B512 gives
# the box's counting.
import os
import subprocess

from korelbench import load, tree, CACHE

TREE = tree(100_000)
COPY = os.path.join(CACHE, "perms-copy")
if not os.path.isdir(COPY):
    subprocess.run(["cp", "-a", TREE.materialize(), COPY + ".part"], check=True)
    os.rename(COPY + ".part", COPY)

LOADS = [
    load("du -s /usr", box=["du", "-s", "/usr"], peer=["du", "-s", "-l", "-B512", "/usr"]),
    # GNU reads directories of more than 10,000 entries in inode order.
    load("du -a /usr", box=["du", "-a", "/usr"], peer=["du", "-a", "-l", "-B512", "/usr"],
         compare=None),
    load("du -s tree", inputs={"t": TREE}, box=["du", "-s", "{t}"],
         peer=["du", "-s", "-l", "-B512", "{t}"]),
    load("du -a tree", inputs={"t": TREE}, box=["du", "-a", "{t}"],
         peer=["du", "-a", "-l", "-B512", "{t}"]),
    load("chmod -R 755 tree", setup=f"chmod -R 700 {COPY}",
         box=["chmod", "-R", "755", COPY], peer=["chmod", "-R", "755", COPY]),
    load("chmod -R u+w,go-w tree", setup=f"chmod -R 700 {COPY}",
         box=["chmod", "-R", "u+w,go-w", COPY], peer=["chmod", "-R", "u+w,go-w", COPY]),
    load("chown -R 0:0 tree", setup=f"chown -R 12345:12345 {COPY}",
         box=["chown", "-R", "0:0", COPY], peer=["chown", "-R", "0:0", COPY]),
]
