# zaq's disk-usage read (order d: every subdirectory summed by the workers) against
# du -s of the same tree. Run with the model driver as the box:
#   python3 bench/korelbench.py --box build/filemanager/zaq-model-bench bench/zaq_du.py
import os

from korelbench import CACHE, load


def generated(name, build):
    """A tree made once under the bench cache by build(path)."""
    path = os.path.join(CACHE, name)
    if not os.path.isdir(path):
        partial = path + ".part"
        os.makedirs(partial, exist_ok=True)
        build(partial)
        os.rename(partial, path)
    return path


def empty_dirs(path, count=40_000):
    for i in range(count):
        os.mkdir(os.path.join(path, "d%05d" % i))


def files_in(path, count, size=100):
    os.makedirs(path, exist_ok=True)
    data = b"x" * size
    for i in range(count):
        with open(os.path.join(path, "f%06d" % i), "wb") as f:
            f.write(data)


def small_dirs_and_one_big(path):
    for i in range(2_000):
        files_in(os.path.join(path, "s%04d" % i), 3)
    # The big subtree: 100 directories of 1,000 files.
    for i in range(100):
        files_in(os.path.join(path, "big", "b%03d" % i), 1_000)


EMPTY = generated("zaq-du-empty-40000", empty_dirs)
MIXED = generated("zaq-du-mixed-2000-100000", small_dirs_and_one_big)
ONE = generated("zaq-du-one-100000", lambda p: files_in(os.path.join(p, "only"), 100_000))

LOADS = [
    load(f"du order {name} vs du -s", box=["d", tree], peer=["du", "-s", tree], compare=None)
    for name, tree in [("/usr", "/usr"), ("40,000 empty dirs", EMPTY),
                       ("2,000 small dirs + 100,000 files", MIXED),
                       ("one dir of 100,000 files", ONE)]
]
