"""Disk-usage orders: the totals and each subdirectory's sum against du, through the
model driver, and the reading as tmux shows it (status line, threads, ^C)."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from fixtures import put, size_text, strace_works
from tmuxdrive import Pane, ZAQ

DRIVER = os.environ.get("ZAQ_MODEL_BENCH", "zaq-model-bench")
AS_USER = ["setpriv", "--reuid=korel-test", "--regid=korel-test", "--clear-groups"]


def du(args, path, user=False):
    r = subprocess.run((AS_USER if user else []) + ["du"] + args + [path],
                       capture_output=True, text=True)
    return int(r.stdout.split()[0])


def read_tree(order, path, repeat=1, mode="print", user=False):
    """total, files and {name: blocks} of one read of path in order d or a."""
    r = subprocess.run((AS_USER if user else []) + [DRIVER, order, path, str(repeat), mode],
                       capture_output=True, text=True, timeout=120)
    lines = r.stdout.split("\n")
    total = int(lines[0].split()[1])
    files = int(lines[1].split()[1])
    entries = dict(l.split("\t") for l in lines[2:] if l)
    return total, files, {k: int(v) for k, v in entries.items()}


def links_tree(root):
    """Hard links within a/ and across b/ and c/; d/ plain; a file at the top."""
    for d in "abcd":
        os.mkdir(os.path.join(root, d))
    put(os.path.join(root, "a", "f"), 1 << 20)
    os.link(os.path.join(root, "a", "f"), os.path.join(root, "a", "f.2"))
    put(os.path.join(root, "b", "g"), 1 << 20)
    os.link(os.path.join(root, "b", "g"), os.path.join(root, "c", "g.2"))
    put(os.path.join(root, "d", "plain"), 5000)
    os.symlink("d/plain", os.path.join(root, "d", "link"))
    put(os.path.join(root, "top"), 3000)
    return ["a", "d"]


def sparse_tree(root):
    os.mkdir(os.path.join(root, "s"))
    with open(os.path.join(root, "s", "big"), "wb") as f:
        f.truncate(2 << 40)
    put(os.path.join(root, "s", "small"), 100)
    return ["s"]


def empty_dirs(root, count=40_000):
    for i in range(count):
        os.mkdir(os.path.join(root, "e%05d" % i))
    return ["e00000", "e39999"]


class Totals(unittest.TestCase):
    def scratch(self):
        path = tempfile.mkdtemp(prefix="zaq-du-")
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        os.chmod(path, 0o755)
        return path

    def check(self, path, exact, orders=("d", "a"), repeat=1, mode="print", user=False,
              saturated=()):
        own = os.lstat(path)
        for order in orders:
            with self.subTest(path=path, order=order):
                total, files, entries = read_tree(order, path, repeat, mode, user)
                if order == "d":
                    self.assertEqual(total, du(["-sx", "-B512"], path, user) - own.st_blocks)
                else:
                    self.assertEqual(total, du(["-sbx"], path, user) - own.st_size)
                for name in exact:
                    sub = os.path.join(path, name)
                    want = du(["-sx", "-B512"] if order == "d" else ["-sbx"], sub, user)
                    if name in saturated and order == "a":
                        want = (1 << 40) - 1
                    self.assertEqual(entries[name], want, name)
        return files

    def test_usr(self):
        names = [n for n in os.listdir("/usr")
                 if os.path.isdir("/usr/" + n) and not os.path.islink("/usr/" + n)]
        self.check("/usr", names)

    def test_hard_links_count_once(self):
        root = self.scratch()
        files = self.check(root, links_tree(root))
        # Every file, link and directory below counts once.
        self.assertEqual(files, 11)

    def test_sparse_file_saturates_its_entry_only(self):
        root = self.scratch()
        self.check(root, sparse_tree(root), saturated=["s"])

    def test_many_subdirectories_read_again_and_again(self):
        # More subdirectories in all than threads a process may create.
        root = self.scratch()
        exact = empty_dirs(root)
        files = self.check(root, exact, orders=("d",), repeat=10)
        self.assertEqual(files, 40_000)

    def test_mounts_and_hidden_directories(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount")
        root = self.scratch()
        for d in ("m", ".h", ".hm", "x"):
            os.mkdir(os.path.join(root, d))
        for d in ("m", ".hm"):
            subprocess.run(["mount", "-t", "tmpfs", "none", os.path.join(root, d)], check=True)
            self.addCleanup(subprocess.run, ["umount", "-l", os.path.join(root, d)])
        put(os.path.join(root, "m", "inside"), 64 << 10)
        put(os.path.join(root, ".hm", "inside"), 64 << 10)
        put(os.path.join(root, ".h", "hidden"), 8 << 10)
        put(os.path.join(root, "x", "seen"), 4 << 10)
        # With hidden names unlisted: .h counts toward the totals, .hm not at all;
        # m shows its own usage and adds one file but no usage.
        self.check(root, ["m", "x"], mode="print,hidden")
        total, files, entries = read_tree("d", root, mode="print,hidden")
        self.assertEqual(sorted(entries), ["m", "x"])
        self.assertEqual(files, 1 + 2 + 2)     # m; x and seen; .h and hidden

    def test_unreadable_subtree(self):
        root = self.scratch()
        locked = os.path.join(root, "sub", "locked")
        os.makedirs(os.path.join(locked, "in"))
        put(os.path.join(locked, "in", "f"), 10_000)
        put(os.path.join(root, "sub", "g"), 100)
        os.chmod(locked, 0)
        self.addCleanup(os.chmod, locked, 0o755)
        self.check(root, ["sub"], user=os.geteuid() == 0)


class Screen(unittest.TestCase):
    def test_status_line_threads_and_reloads(self):
        def prepare(home):
            tree = os.path.join(home, "t")
            os.mkdir(tree)
            links_tree(tree)
            return {"tree": tree}
        p = Pane("du", "%s -T d {tree}" % ZAQ, cols=80, rows=12, prepare=prepare)
        self.addCleanup(p.close)
        tree = os.path.join(p.dir, "t")
        total, files, _ = read_tree("d", tree)
        lines = p.wait(lambda s: s[-1].startswith("1/5 du:"))
        m = re.match(r"1/5 du:(\S+) free:\S+ files:(\d+) \d+B", lines[-1])
        self.assertTrue(m, lines[-1])
        self.assertEqual(int(m.group(2)), files)
        self.assertEqual(m.group(1), size_text(total * 512))
        pid = p.pid_of()
        self.assertEqual(len(os.listdir("/proc/%d/task" % pid)), 5)
        for _ in range(50):
            p.keys("C-l")
        p.settle()
        self.assertEqual(len(os.listdir("/proc/%d/task" % pid)), 5)

    def test_long_read_stays_drawn_and_stops_at_control_c(self):
        # Under strace every system call is slow, so a read of 60,000 files
        # takes seconds; meanwhile the screen is redrawn with "^C aborts".
        if not strace_works():
            self.skipTest("needs strace")

        def prepare(home):
            tree = os.path.join(home, "wide")
            os.mkdir(tree)
            for i in range(400):
                sub = os.path.join(tree, "w%03d" % i)
                os.mkdir(sub)
                for j in range(150):
                    put(os.path.join(sub, "f%03d" % j), 1)
            return {"tree": tree}
        p = Pane("duc", "strace -f -qq -o /dev/null %s -T d {tree}" % ZAQ, cols=80, rows=12,
                 prepare=prepare)
        self.addCleanup(p.close)
        p.wait_text("^C aborts", timeout=10)
        # Captures 100-200 ms apart keep showing the listing and the note, and the
        # sums that have come back (each subdirectory holds 604K).
        drawn = 0
        for _ in range(4):
            time.sleep(0.15)
            lines = p.screen()
            if lines[-1] == "^C aborts" and any("604K  w" in l for l in lines):
                drawn += 1
        self.assertGreaterEqual(drawn, 2, "\n".join(lines))
        p.keys("C-c")
        lines = p.wait(lambda s: re.match(r"1/400 \d{4}-", s[-1]) is not None, timeout=10)
        self.assertNotIn("du:", lines[-1])


if __name__ == "__main__":
    unittest.main()
