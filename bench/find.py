# find against GNU find: name and size tests over /usr, and batched -exec over a tree.
# (-size counts 512-byte blocks: +20 is more than 10 KiB)
from korelbench import load, tree

LOADS = [
    load("find /usr -name '*.h'",
         box=["find", "/usr", "-name", "*.h"], peer=["find", "/usr", "-name", "*.h"]),
    load("find /usr -type f -size +20",
         box=["find", "/usr", "-type", "f", "-size", "+20"],
         peer=["find", "/usr", "-type", "f", "-size", "+20"],
         # the peer reads huge directories in inode order, so only the sets agree
         compare=None),
    load("find TREE -exec true {} +", inputs={"t": tree(100_000)},
         box=["find", "{t}", "-exec", "true", "{{}}", "+"],
         peer=["find", "{t}", "-exec", "true", "{{}}", "+"]),
]
