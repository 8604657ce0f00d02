# zaq's directory model (read and sort one directory of 100,000 entries) against
# ls on the same directory: `ls -f | wc -l` (reading alone) and `ls -l` (reading,
# examining every entry and sorting). Run with the model driver as the box:
#   python3 bench/korelbench.py --box build/filemanager/zaq-model-bench bench/zaq_model.py
import os
import random

from korelbench import CACHE, load

ENTRIES = 100_000


def flat_directory(count=ENTRIES, seed=7):
    """One directory of `count` entries: words, numbers, extensions, a few
    subdirectories and links, varied sizes and times."""
    path = os.path.join(CACHE, f"zaq-flat-{count}-s{seed}")
    if os.path.isdir(path):
        return path
    rng = random.Random(seed)
    partial = path + ".part"
    os.makedirs(partial, exist_ok=True)
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    exts = ["", ".txt", ".c", ".tar.gz", ".jpg", ".md", ".PNG", ".h"]
    made = set()
    while len(made) < count:
        roll = rng.random()
        word = "".join(rng.choices(letters, k=rng.randint(3, 18)))
        if roll < 0.2:
            name = f"{rng.randint(0, 99999)}-{word}"
        elif roll < 0.3:
            name = f"{word}{rng.randint(0, 999)}"
        else:
            name = word + rng.choice(exts)
        if name in made:
            continue
        made.add(name)
        full = os.path.join(partial, name)
        if roll > 0.99:
            os.mkdir(full)
        elif roll > 0.98:
            os.symlink(name + ".missing", full)
        else:
            with open(full, "wb") as f:
                f.truncate(rng.randint(0, 100_000))
            t = rng.randint(1_000_000_000, 1_700_000_000)
            os.utime(full, (t, t))
    os.rename(partial, path)
    return path


D = flat_directory()
LS_L = f"ls -l {D} > /dev/null"

LOADS = [
    load("model name vs ls -f|wc -l", box=["name", D], peer=f"ls -f {D} | wc -l", compare=None),
    load("model name vs ls -l", box=["name", D], peer=LS_L, compare=None),
    load("model name C.UTF-8 vs ls -l", box=["name", D], peer=LS_L, compare=None,
         env={"LC_ALL": "C.UTF-8"}),
] + [
    load(f"model -T {key} vs ls -l", box=[key, D], peer=LS_L, compare=None)
    for key in ["t", "s", "e", "v", "r"]
]
