"""The watch on the shown directory: changes from another shell show within
about two seconds, bursts cost one reload, a replaced directory is watched again."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from fixtures import put, strace_works
from tmuxdrive import Pane, ZAQ


class Watch(unittest.TestCase):
    def pane(self, name="watch"):
        def prepare(home):
            os.mkdir(os.path.join(home, "d"))
            put(os.path.join(home, "d", "a"))
            return {}
        p = Pane(name, "%s $HOME/d" % ZAQ, cols=40, rows=12, prepare=prepare)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/1 "))
        return p

    def directory_reads(self, pid, seconds):
        """How often zaq opens a directory during the next `seconds`."""
        out = os.path.join(tempfile.gettempdir(), "strace-%d-%d" % (os.getpid(), pid))
        self.addCleanup(lambda: os.path.exists(out) and os.unlink(out))
        tracer = subprocess.Popen(["strace", "-qq", "-f", "-e", "trace=openat,open",
                                   "-o", out, "-p", str(pid)], stderr=subprocess.DEVNULL)
        try:
            # Attached once it has written nothing yet but is tracing.
            end = time.time() + 5
            while time.time() < end and not tracing(pid, tracer.pid):
                time.sleep(0.02)
            if not tracing(pid, tracer.pid):
                self.skipTest("strace could not attach")
            time.sleep(seconds)
        finally:
            tracer.terminate()
            tracer.wait(timeout=10)
        if not os.path.exists(out):
            self.skipTest("strace could not attach")
        with open(out) as f:
            reads = sum("O_DIRECTORY" in line for line in f)
        return reads

    def test_a_burst_costs_no_reloads_afterwards(self):
        if not strace_works():
            self.skipTest("needs strace")
        p = self.pane("burst")
        d = os.path.join(p.dir, "d")
        for i in range(1000):
            put(os.path.join(d, "n%04d" % i))
        for i in range(1000):
            os.unlink(os.path.join(d, "n%04d" % i))
        put(os.path.join(d, "b"))
        p.wait(lambda s: s[-1].startswith("1/2 "), timeout=6)
        # Events queued after the read that showed b may cost one more reload;
        # 2,000 events left in the queue would cost one every two seconds.
        self.assertLessEqual(self.directory_reads(p.pid_of(), 5), 1)

    def test_replaced_directory_is_watched_again(self):
        cases = [
            ("removed and made again", lambda d: (shutil.rmtree(d), os.mkdir(d)), False),
            ("renamed and made again", lambda d: (os.rename(d, d + ".old"), os.mkdir(d)), False),
            ("mounted over", lambda d: subprocess.run(["mount", "-t", "tmpfs", "none", d],
                                                      check=True), True),
        ]
        for name, replace, reload in cases:
            if name == "mounted over" and (os.geteuid() != 0 or not shutil.which("mount")):
                continue
            with self.subTest(name):
                p = self.pane("replace")
                d = os.path.join(p.dir, "d")
                replace(d)
                try:
                    if reload:
                        p.keys("C-l")
                    p.wait(lambda s: s[-1].startswith("0/0"), timeout=5)
                    # Events of the old directory still queued may bring one
                    # reload; the second file shows only through a new watch.
                    for count, name in ((1, "x"), (2, "y")):
                        put(os.path.join(d, name))
                        lines = p.wait(lambda s: s[-1].startswith("1/%d " % count), timeout=5)
                        self.assertEqual(lines[1 + count].strip(), name)
                finally:
                    if reload:
                        subprocess.run(["umount", "-l", d])
                    p.close()


def tracing(pid, tracer):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("TracerPid:"):
                return int(line.split()[1]) == tracer
    return False


if __name__ == "__main__":
    unittest.main()
