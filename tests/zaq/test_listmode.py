"""List mode as users meet it: a search result piped into zaq, browsed, picked, cleaned up."""
import os
import re
import signal
import unittest

from fixtures import put
from tmuxdrive import Pane, ZAQ


def source_tree(home):
    src = os.path.join(home, "src")
    os.makedirs(os.path.join(src, "sub"))
    put(os.path.join(src, "one.txt"), 3)
    put(os.path.join(src, "sub", "two.txt"), 4)
    put(os.path.join(src, "sub", "unlisted"), 5)
    return {}


class ListMode(unittest.TestCase):
    def pane(self, zaq_args="", redirect=""):
        command = ("find $HOME/src -name '*.txt' -print0 | %s %s %s" % (ZAQ, zaq_args, redirect))
        p = Pane("list", command, cols=60, rows=12, prepare=source_tree)
        self.addCleanup(p.close)
        return p

    def tree_root(self, lines):
        m = re.match(r"1 2 3 4 (/\S+)", lines[0])
        self.assertTrue(m, lines[0])
        return m.group(1)

    def test_list_is_shown_and_its_tree_removed(self):
        for end in ("q", "TERM"):
            with self.subTest(end=end):
                p = self.pane()
                lines = p.wait(lambda s: s[-1].startswith("1/2 "))
                self.assertEqual([l.strip() for l in lines[2:4]], ["sub/", "one.txt@"])
                root = self.tree_root(lines)
                self.assertEqual(os.readlink(os.path.join(root, "one.txt")),
                                 os.path.join(p.dir, "src", "one.txt"))
                # Only listed paths are mirrored.
                self.assertEqual(os.listdir(os.path.join(root, "sub")), ["two.txt"])
                if end == "q":
                    p.keys("q")
                else:
                    os.kill(p.pid_of(), signal.SIGTERM)
                self.assertEqual(p.status(), 0)
                self.assertFalse(os.path.exists(root))
                self.assertTrue(os.path.exists(os.path.join(p.dir, "src", "sub", "unlisted")))
                p.close()

    def test_pick_names_real_paths(self):
        p = self.pane("-p -", "> $HOME/out")
        lines = p.wait(lambda s: s[-1].startswith("1/2 "))
        root = self.tree_root(lines)
        p.keys("j")
        p.wait(lambda s: s[-1].startswith("2/2 "))
        p.keys("Space")
        p.wait(lambda s: "+1" in s[-1])
        p.keys("Q")
        self.assertEqual(p.status(), 1)        # Q while already picking: status 1, the pick written
        with open(os.path.join(p.dir, "out")) as f:
            # One path per line, none after the last.
            self.assertEqual(f.read(), os.path.join(p.dir, "src", "one.txt"))
        self.assertFalse(os.path.exists(root))

    def test_q_prints_real_paths(self):
        p = self.pane()
        lines = p.wait(lambda s: s[-1].startswith("1/2 "))
        root = self.tree_root(lines)
        p.keys("j")
        p.wait(lambda s: s[-1].startswith("2/2 "))
        p.keys("Space")
        p.wait(lambda s: "+1" in s[-1])
        p.keys("Q")
        self.assertEqual(p.status(), 0)
        # Printed on the terminal once the screen is closed: the real path.
        real = os.path.join(p.dir, "src", "one.txt")
        lines = p.wait_text(real)
        self.assertFalse(any(root in l for l in lines))
        self.assertFalse(os.path.exists(root))

    def test_deleting_a_mirror_directory_spares_the_real_one(self):
        # At the root, "sub" is the tree's own directory holding the listed
        # sub/two.txt; removing it must not reach the real sub/unlisted.
        p = self.pane()
        lines = p.wait(lambda s: s[-1].startswith("1/2 "))
        root = self.tree_root(lines)
        p.keys("x")
        p.wait_text("rm -rf current")
        p.keys("y")
        p.wait(lambda s: s[-1].startswith("1/1 "))
        self.assertFalse(os.path.exists(os.path.join(root, "sub")))
        for name in ("two.txt", "unlisted"):
            self.assertTrue(os.path.exists(os.path.join(p.dir, "src", "sub", name)), name)

    def test_nothing_listed(self):
        p = Pane("list0", "printf '' | %s 2> $HOME/err" % ZAQ)
        self.addCleanup(p.close)
        self.assertEqual(p.status(), 1)
        with open(os.path.join(p.dir, "err")) as f:
            self.assertEqual(f.read(), "0 entries\n")


if __name__ == "__main__":
    unittest.main()
