"""zaq among careless surroundings: pick files that exist, relative paths in the
environment, closed standard streams, full devices, a terminal that hangs up."""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from fixtures import numbered_tree, put
from tmuxdrive import Pane, ZAQ, ended


def read(path):
    with open(path) as f:
        return f.read()


class PickFile(unittest.TestCase):
    def start(self, make, name="pick", redirection=""):
        """zaq -p on what make(path) leaves at $HOME/pick (it draws on standard error)."""
        def prepare(home):
            numbered_tree(home, 3)
            make(os.path.join(home, "pick"))
            return {}
        p = Pane(name, "%s -p $HOME/pick $HOME/many %s" % (ZAQ, redirection), prepare=prepare)
        self.addCleanup(p.close)
        return p

    def test_what_is_there_is_left_in_place(self):
        # An existing file is neither emptied nor removed, a device node neither
        # removed nor replaced; quitting with nothing picked writes nothing.
        def regular(path):
            with open(path, "w") as f:
                f.write("keep\n")

        def device(path):
            os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))

        def fifo(path):
            os.mkfifo(path, 0o600)

        cases = [(regular, stat.S_ISREG, "keep\n"), (device, stat.S_ISCHR, None),
                 (fifo, stat.S_ISFIFO, None)]
        for make, kind, content in cases:
            if make is device and os.geteuid() != 0:
                continue
            with self.subTest(kind=make.__name__):
                p = self.start(make)
                p.wait(lambda s: s[-1].startswith("1/3 "))
                pick = os.path.join(p.dir, "pick")
                self.assertTrue(kind(os.lstat(pick).st_mode))
                p.keys("C-q")
                self.assertEqual(p.status(), 0)
                self.assertTrue(kind(os.lstat(pick).st_mode))
                if content is not None:
                    self.assertEqual(read(pick), content)
                p.close()

    def test_a_fifo_gets_the_pick_only(self):
        # Selecting must not wait for the FIFO's reader, nor send it the
        # selection as it changes: the reader gets the pick at exit, nothing else.
        p = self.start(lambda path: os.mkfifo(path, 0o600), name="pickfifo")
        p.wait(lambda s: s[-1].startswith("1/3 "))
        p.keys("Space")
        p.wait(lambda s: "+1" in s[-1])
        reader = os.open(os.path.join(p.dir, "pick"), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        p.keys("C-q")
        self.assertEqual(p.status(), 0)
        data = b""
        while True:
            try:
                chunk = os.read(reader, 4096)
            except BlockingIOError:
                continue
            if not chunk:
                break
            data += chunk
        self.assertEqual(data.decode(), os.path.join(p.dir, "many", "f00"))

    def test_a_new_name_is_made_and_removed_again(self):
        p = self.start(lambda path: None)
        p.wait(lambda s: s[-1].startswith("1/3 "))
        self.assertFalse(os.path.exists(os.path.join(p.dir, "pick")))
        p.keys("C-q")
        self.assertEqual(p.status(), 0)
        self.assertFalse(os.path.exists(os.path.join(p.dir, "pick")))

    def test_what_cannot_be_written_is_refused(self):
        cases = [
            (os.mkdir, "8139: Is a directory\n"),
            (lambda path: os.symlink("missing/x", path), "8139: No such file or directory\n"),
        ]
        for make, want in cases:
            with self.subTest(want=want):
                p = self.start(make, name="pickno", redirection="2> $HOME/err")
                self.assertEqual(p.status(), 1)
                self.assertEqual(read(os.path.join(p.dir, "err")), want)
                p.close()


class RelativeEnvironment(unittest.TestCase):
    def test_paths_keep_naming_the_same_file(self):
        # zaq changes into every directory it shows: a relative name from the
        # environment must still mean the file it meant at start. The selection
        # file is removed at exit; its namesake in the shown directory is not.
        cases = [
            ({"ZAQ_SEL": "sel"}, "sel"),
            ({"ZAQ_SEL": "./d/../sel"}, "sel"),
            ({"HOME": "h"}, "h/.config/zaq/.selection"),
            ({"XDG_CONFIG_HOME": "cfg"}, "cfg/zaq/.selection"),
        ]
        for env, victim in cases:
            with self.subTest(env=env):
                def prepare(home):
                    shown = numbered_tree(home, 3)
                    for d in ("h", "cfg", "d"):
                        os.mkdir(os.path.join(home, d))
                    os.makedirs(os.path.dirname(os.path.join(shown, victim)), exist_ok=True)
                    put(os.path.join(shown, victim), 7)
                    return {}
                exports = " ".join("%s=%s" % kv for kv in env.items())
                p = Pane("rel", "%s %s $PWD/many" % (exports, ZAQ), prepare=prepare)
                p.wait(lambda s: s[-1].startswith("1/"))
                p.keys("C-q")
                self.assertEqual(p.status(), 0)
                self.assertEqual(os.path.getsize(os.path.join(p.dir, "many", victim)), 7)
                p.close()

    def test_relative_fifo_survives_directory_changes(self):
        p = Pane("relfifo", "ZAQ_FIFO=preview %s $PWD/many" % ZAQ,
                 prepare=lambda home: {"tree": numbered_tree(home, 3)})
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/3 "))
        fifo = os.path.join(p.dir, "preview")
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        p.keys("j")
        p.wait(lambda s: s[-1].startswith("2/3 "))
        data = b""
        end = time.time() + 5
        while not data.endswith(b"\n") and time.time() < end:
            try:
                data += os.read(reader, 4096)
            except BlockingIOError:
                time.sleep(0.05)
        self.assertEqual(data.decode(), os.path.join(p.dir, "many", "f01") + "\n")

    def test_relative_home_is_abbreviated(self):
        def prepare(home):
            os.makedirs(os.path.join(home, "h", "t"))
            return {}
        p = Pane("relhome", "HOME=h %s $PWD/h/t" % ZAQ, prepare=prepare)
        self.addCleanup(p.close)
        lines = p.wait(lambda s: s[-1].startswith("0/0"))
        self.assertEqual(lines[0], "1 2 3 4 ~/t")


class ClosedStreams(unittest.TestCase):
    def test_closed_standard_streams(self):
        # Nothing of zaq's own may take a closed stream's number: without the
        # stream it draws on zaq refuses to start, without the others it runs.
        cases = [
            (">&- 2> $HOME/err", 1, "initscr!\n"),
            ("-p - > $HOME/out 2>&-", 1, None),
            ("2>&-", None, None),
            ("-p - >&-", None, None),
        ]
        for redirections, status, err in cases:
            with self.subTest(redirections=redirections):
                p = Pane("closed", "%s %s $HOME/many" % (ZAQ, redirections),
                         prepare=lambda home: {"tree": numbered_tree(home, 3)})
                if status is None:
                    p.wait(lambda s: s[-1].startswith("1/3 "))
                    p.keys("C-q")
                    status = 0
                self.assertEqual(p.status(), status)
                if err is not None:
                    self.assertEqual(read(os.path.join(p.dir, "err")), err)
                p.close()

    def test_texts_to_a_full_device(self):
        env = {"HOME": tempfile.gettempdir(), "PATH": os.environ["PATH"]}
        for option, stream in (("-V", "stdout"), ("-h", "stderr")):
            with self.subTest(option=option), open("/dev/full", "w") as full:
                where = {stream: full}
                r = subprocess.run([ZAQ, option], env=env, timeout=10, **{
                    "stdout": where.get("stdout", subprocess.PIPE),
                    "stderr": where.get("stderr", subprocess.PIPE)})
                self.assertEqual(r.returncode, 1)
                if stream == "stdout":
                    self.assertEqual(r.stderr, b"ferror <stdout>: No space left on device\n")


class HangUp(unittest.TestCase):
    def test_pick_mode_ends_when_the_terminal_hangs_up(self):
        # The parent blocks the hang-up signal (zaq inherits the block), so only
        # the failing key reads can tell zaq that its terminal is gone.
        wrapper = ("import signal, subprocess, sys; "
                   "signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGHUP]); "
                   "sys.exit(subprocess.call(sys.argv[1:]))")
        p = Pane("hup", "%s -c %s %s -p - $HOME/many > /dev/null" % (
            sys.executable, repr(wrapper), ZAQ),
            prepare=lambda home: {"tree": numbered_tree(home, 3)})
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/3 "))
        pid = p.pid_of()
        p.tmux("kill-server", check=False)
        if not ended(pid):
            os.kill(pid, signal.SIGKILL)
            self.fail("zaq still runs after its terminal hung up")


if __name__ == "__main__":
    unittest.main()
