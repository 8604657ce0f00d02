"""Directory trees for the screen tests, with fixed times and modes."""
import calendar
import os
import time

STAMP = calendar.timegm((2024, 1, 2, 3, 4, 0))   # shown as 2024-01-02 03:04 with TZ=UTC


def put(path, size=0, mode=0o644, stamp=STAMP):
    with open(path, "wb") as f:
        f.write(b"x" * size)
    os.chmod(path, mode)
    os.utime(path, (stamp, stamp))


def small_tree(root):
    """adir/, b.txt (10 bytes), c (empty, executable), d.tar.gz (3), e -> b.txt."""
    tree = os.path.join(root, "tree")
    os.mkdir(tree)
    os.mkdir(os.path.join(tree, "adir"))
    os.utime(os.path.join(tree, "adir"), (STAMP, STAMP))
    put(os.path.join(tree, "b.txt"), 10)
    put(os.path.join(tree, "c"), 0, 0o755)
    put(os.path.join(tree, "d.tar.gz"), 3)
    os.symlink("b.txt", os.path.join(tree, "e"))
    return tree


def numbered_tree(root, count, name="many"):
    tree = os.path.join(root, name)
    os.mkdir(tree)
    for i in range(count):
        put(os.path.join(tree, "f%02d" % i), 1)
    return tree


def wait_for(predicate, timeout=10.0):
    """A bounded poll for a condition outside the screen."""
    end = time.time() + timeout
    while not predicate():
        if time.time() >= end:
            raise AssertionError("condition never held")
        time.sleep(0.05)


def wait_file(path, predicate=lambda data: True, timeout=5.0):
    """The bytes of path once it exists and they satisfy predicate."""
    end = time.time() + timeout
    while True:
        data = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
            if predicate(data):
                return data
        if time.time() >= end:
            raise AssertionError("%s never matched: %r" % (path, data))
        time.sleep(0.05)


def size_text(n):
    """The screen's size format, for sizes the tests meet."""
    if n < 1024:
        return "%dB" % n
    units, rest = 0, 0
    while n >= 1024:
        n, rest = n // 1024, n % 1024
        units += 1
    places = {1: 1, 2: 2}.get(units, 3 if units <= 5 else 0)
    if places == 0:
        return "%d%s" % (n, "BKMGTPEZY"[units])
    f = rest * 10 ** places * 10 // 1024
    d = f // 10 + (1 if f % 10 >= 5 else 0)
    unit = "BKMGTPEZY"[units]
    if d == 10 ** places:
        return "%d%s" % (n + 1, unit)
    if d == 0:
        return "%d%s" % (n, unit)
    return "%d.%0*d%s" % (n, places, d, unit)


def strace_works():
    """Whether strace is there and may trace here (containers may forbid it)."""
    import shutil
    import subprocess
    return bool(shutil.which("strace")) and subprocess.run(
        ["strace", "-o", "/dev/null", "true"], capture_output=True).returncode == 0
