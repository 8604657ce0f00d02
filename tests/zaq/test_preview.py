"""The preview FIFO as a previewer reads it: one line whenever the hovered path changes."""
import os
import shutil
import time
import unittest

from fixtures import put
from tmuxdrive import Pane, ZAQ


class Reader:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.lines = []
        self.rest = b""

    def take(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            if not data:
                break
            self.rest += data
        *done, self.rest = self.rest.split(b"\n")
        self.lines += [d.decode() for d in done]
        return self.lines

    def wait(self, count, timeout=5):
        end = time.time() + timeout
        while len(self.take()) < count and time.time() < end:
            time.sleep(0.03)
        return self.lines


class Preview(unittest.TestCase):
    def test_lines_follow_the_hovered_path(self):
        def prepare(home):
            t = os.path.join(home, "t")
            os.makedirs(os.path.join(t, "empty"))
            put(os.path.join(t, "a"))
            put(os.path.join(t, "b"))
            return {}
        p = Pane("preview", "ZAQ_FIFO=$HOME/fifo %s $HOME/t" % ZAQ,
                 prepare=prepare)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/3 "))
        reader = Reader(os.path.join(p.dir, "fifo"))
        self.addCleanup(os.close, reader.fd)
        t = os.path.join(p.dir, "t")
        steps = [
            ("j", [t + "/a"]),
            ("j", [t + "/b"]),
            ("g", [t + "/empty"]),
            ("g", []),                        # the same entry again: nothing
            ("l", [t + "/empty/"]),           # an empty directory: the directory and "/"
        ]
        sent = []
        for key, lines in steps:
            p.keys(key)
            sent += lines
            got = reader.wait(len(sent), timeout=5 if lines else 0.5)
            self.assertEqual(got, sent, key)

    def test_a_copy_elsewhere_gets_a_line(self):
        # A copy made with cp -a looks like the file it copies; reached by a
        # bookmark straight from the original, it still gets its own line.
        def prepare(home):
            for d in ("o1", "o2"):
                os.makedirs(os.path.join(home, d))
            put(os.path.join(home, "o1", "f"), 7)
            shutil.copy2(os.path.join(home, "o1", "f"), os.path.join(home, "o2", "f"))
            return {}
        p = Pane("precopy", "ZAQ_FIFO=$HOME/fifo ZAQ_BMS=\"2:$HOME/o2\" %s $HOME/o1" % ZAQ,
                 prepare=prepare)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/1 "))
        reader = Reader(os.path.join(p.dir, "fifo"))
        self.addCleanup(os.close, reader.fd)
        p.keys("Escape")                  # a lone Esc sends the hovered path
        self.assertEqual(reader.wait(1), [p.dir + "/o1/f"])
        p.keys("b")
        time.sleep(0.1)
        p.keys("2")
        p.wait(lambda s: s[0].endswith("~/o2"))
        self.assertEqual(reader.wait(2), [p.dir + "/o1/f", p.dir + "/o2/f"])


if __name__ == "__main__":
    unittest.main()
