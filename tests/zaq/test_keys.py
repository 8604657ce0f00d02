"""The key loop as tmux shows it: moves, directories, messages, Esc, FIFO, title, watches."""
import os
import shlex
import signal
import stat
import subprocess
import time
import unittest

from fixtures import numbered_tree, put, small_tree
from tmuxdrive import Pane, ZAQ


class Keys(unittest.TestCase):
    def pane(self, args="", cols=40, rows=12, env=None, prepare=None, name="keys"):
        prepare = prepare or (lambda home: numbered_tree(home, 30))
        p = Pane(name, "%s %s {tree}" % (ZAQ, args), cols=cols, rows=rows, env=env,
                 prepare=lambda home: {"tree": prepare(home)})
        self.addCleanup(p.close)
        return p

    def status(self, p):
        return p.screen()[-1]

    def wait_status(self, p, prefix):
        return p.wait(lambda s: s[-1].startswith(prefix))

    def first_row(self, lines):
        return lines[2].strip()

    def test_down_up_and_margin(self):
        p = self.pane()
        self.wait_status(p, "1/30")
        for _ in range(10):
            p.keys("j")
        lines = self.wait_status(p, "11/30")
        # 8 entry rows with a margin of 3: the view has followed the cursor to f06.
        self.assertEqual(self.first_row(lines), "f06")
        self.assertEqual(lines[1], "^")
        self.assertEqual(lines[10], "v")
        p.keys("k")
        lines = self.wait_status(p, "10/30")
        self.assertEqual(self.first_row(lines), "f06")   # 3 lines from the top: no scroll
        p.keys("k")
        lines = self.wait_status(p, "9/30")
        self.assertEqual(self.first_row(lines), "f05")

    def test_jumps_and_pages(self):
        p = self.pane()
        self.wait_status(p, "1/30")
        table = [
            ("G", "30/30", "f22"), ("g", "1/30", "f00"), ("End", "30/30", "f22"),
            ("Home", "1/30", "f00"), ("C-e", "30/30", "f22"), ("C-a", "1/30", "f00"),
            ("NPage", "8/30", "f07"), ("NPage", "15/30", "f14"), ("PPage", "15/30", "f07"),
            ("C-d", "15/30", "f11"), ("C-u", "12/30", "f07"),
        ]
        for key, status, top in table:
            p.keys(key)
            lines = self.wait_status(p, status + " ")
            self.assertEqual(self.first_row(lines), top, key)

    def test_rollover(self):
        p = self.pane()
        self.wait_status(p, "1/30")
        p.keys("k")
        self.wait_status(p, "30/30")
        p.keys("Down")
        self.wait_status(p, "1/30")

    def test_no_rollover(self):
        p = self.pane("-R")
        self.wait_status(p, "1/30")
        p.keys("k", "Up")
        time.sleep(0.3)
        self.assertTrue(self.status(p).startswith("1/30"))
        p.keys("G", "j")
        time.sleep(0.3)
        self.assertTrue(self.status(p).startswith("30/30"))

    def test_enter_and_leave(self):
        def prepare(home):
            tree = small_tree(home)
            os.makedirs(os.path.join(tree, "adir", "inner"))
            return tree
        p = self.pane(prepare=prepare, cols=60, env={"ZAQ_OPENER": "true"})
        self.wait_status(p, "1/5")
        for enter, leave in (("l", "h"), ("Right", "Left"), ("Enter", "h")):
            p.keys(enter)
            lines = p.wait(lambda s: s[0] == "1 2 3 4 ~/tree/adir")
            self.assertEqual(lines[2], " inner/")
            self.assertTrue(lines[-1].startswith("1/1 "))
            p.keys(leave)
            lines = p.wait(lambda s: s[0] == "1 2 3 4 ~/tree" and s[-1].startswith("1/5 "))
            self.assertEqual(lines[2], " adir/")   # the directory left is hovered
        p.keys("j", "l")                # a file goes to the opener, which here does nothing
        self.wait_status(p, "2/5 ")
        p.keys("G", "h")
        self.wait_status(p, "1/2 ")      # tree/, the directory left, hovered in HOME
        self.assertEqual(p.screen()[0], "1 2 3 4 ~")

    def test_entering_past_the_path_limit(self):
        # Joined with the shown directory, one name fills the 4095 bytes of a
        # path exactly and a longer one does not fit: that one must not be
        # cut into the other.
        def prepare(home):
            deep = os.path.join(home, "deep")
            while len(deep) < 3600:
                deep = os.path.join(deep, "p" * 200)
            deep = os.path.join(deep, "q" * (3900 - len(deep) - 1))
            os.makedirs(deep)
            fits = "x" * (4095 - len(deep) - 1)
            fd = os.open(deep, os.O_RDONLY)
            os.mkdir(fits, dir_fd=fd)
            os.close(os.open(fits + "/inside", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
            os.mkdir(fits + "yyyy", dir_fd=fd)
            os.close(fd)
            return deep
        p = self.pane(prepare=prepare, cols=60)
        self.wait_status(p, "1/2 ")
        p.keys("j", "Enter")
        self.wait_status(p, "File name too long")
        self.assertEqual(p.screen()[2].strip()[:3], "xxx")
        p.keys("k", "Enter")
        lines = p.wait(lambda s: s[2] == " inside")
        self.assertTrue(lines[-1].startswith("1/1 "))

    def test_directories_an_ordinary_user_may_not_read(self):
        # Entering needs search permission; listing needs read permission too.
        if os.geteuid() != 0 or subprocess.run(["id", "korel-test"],
                                               capture_output=True).returncode:
            self.skipTest("needs root and the user korel-test")

        def prepare(home):
            os.chmod(home, 0o755)
            user = os.path.join(home, "user")
            os.mkdir(user)
            tree = os.path.join(home, "tree")
            os.mkdir(tree)
            for name, mode in (("locked", 0o000), ("searchonly", 0o111), ("open", 0o755)):
                os.mkdir(os.path.join(tree, name))
                put(os.path.join(tree, name, "inside"))
                os.chmod(os.path.join(tree, name), mode)
            subprocess.run(["chown", "-R", "korel-test:korel-test", user, tree], check=True)
            return {}
        p = Pane("perm", "setpriv --reuid=korel-test --regid=korel-test --clear-groups "
                 "env HOME=$HOME/user %s $HOME/tree" % ZAQ, cols=60, prepare=prepare)
        self.addCleanup(p.close)
        self.wait_status(p, "1/3 ")                      # locked, open, searchonly
        p.keys("Enter")
        self.wait_status(p, "Permission denied")
        self.assertTrue(p.screen()[0].endswith("/tree"))
        p.keys("G", "Enter")
        lines = p.wait(lambda s: s[0].endswith("/tree/searchonly"))
        self.assertEqual(p.wait(lambda s: s[-1] == "0/0")[2], "")
        p.keys("h")
        self.wait_status(p, "3/3 ")                      # the directory left is hovered

    def test_empty_directory(self):
        def prepare(home):
            tree = os.path.join(home, "empty")
            os.mkdir(tree)
            return tree
        p = self.pane(prepare=prepare)
        lines = self.wait_status(p, "0/0")
        self.assertEqual(lines[2], "")
        p.keys("j", "l")
        time.sleep(0.3)
        self.assertEqual(self.status(p), "0/0")

    def test_message_then_reload(self):
        p = self.pane()
        self.wait_status(p, "1/30")
        p.keys("j", "t")
        p.wait_text("'a'u / 'd'u")
        p.keys("Z")
        self.wait_status(p, "invalid key")
        # A second later the message gives way to the status line, hovered entry kept.
        self.wait_status(p, "2/30 ")
        p.keys("j")
        self.wait_status(p, "3/30 ")

    def test_unbound_key_changes_nothing(self):
        p = self.pane()
        self.wait_status(p, "1/30")
        before = p.settle()
        p.keys("Z")
        self.assertEqual(p.settle(), before)

    def test_escape_sequences(self):
        p = self.pane()
        self.wait_status(p, "1/30")
        p.keys("Escape", "x")           # Alt+x: the plugin key x, and there are no plugins
        self.wait_status(p, "invalid key")
        self.wait_status(p, "1/30")
        p.keys("Escape", "Escape")      # clears the filter and reloads
        time.sleep(0.3)
        self.assertTrue(self.status(p).startswith("1/30"))
        p.keys("Escape")
        time.sleep(0.2)
        p.keys("Escape")                # two lone Esc: quit
        self.assertEqual(p.status(), 0)

    def test_quit_keys(self):
        for key, status in (("C-q", 0), ("q", 0), ("Q", 1)):
            p = self.pane(name="quit")
            self.wait_status(p, "1/30")
            p.keys(key)
            self.assertEqual(p.status(), status, key)
            p.close()

    def test_idle_lock(self):
        # Two idle seconds run the locker; the listing is back afterwards.
        p = self.pane("-t 2", env={"ZAQ_LOCKER": "touch locked"})
        self.wait_status(p, "1/30")
        end = time.time() + 8
        while not os.path.exists(os.path.join(p.dir, "many", "locked")) and time.time() < end:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(os.path.join(p.dir, "many", "locked")))
        self.wait_status(p, "1/")

    def test_new_file_appears(self):
        p = self.pane()
        self.wait_status(p, "1/30")
        put(os.path.join(p.dir, "many", "f99"))
        p.wait(lambda s: s[-1].startswith("1/31"), timeout=4)

    def test_shown_directory_removed(self):
        def prepare(home):
            tree = small_tree(home)
            return os.path.join(tree, "adir")
        p = self.pane(prepare=prepare)
        self.wait_status(p, "0/0")
        os.rmdir(os.path.join(p.dir, "tree", "adir"))
        lines = p.wait(lambda s: s[0] == "1 2 3 4 ~/tree", timeout=4)
        self.assertTrue(lines[-1].startswith("1/4 "))

    def test_title_cannot_carry_sequences(self):
        def prepare(home):
            tree = os.path.join(home, "t\x1b]2;pwned\x07x")
            os.mkdir(tree)
            return tree
        p = Pane("title", "%s -x {tree}" % ZAQ, prepare=lambda h: {"tree": shlex.quote(prepare(h))})
        self.addCleanup(p.close)
        self.wait_status(p, "0/0")
        p.wait(lambda s: p.title() == "~/t?]2;pwned?x")

    def test_title_abbreviates_home_at_its_end(self):
        # A "~" inside HOME itself must not be taken for the abbreviation.
        def prepare(home):
            os.makedirs(os.path.join(home, "a~b", "t"))
            return {}
        p = Pane("title", "HOME=$HOME/a~b %s -x $HOME/a~b/t" % ZAQ, prepare=prepare)
        self.addCleanup(p.close)
        self.wait_status(p, "0/0")
        p.wait(lambda s: p.title() == "~/t")

    def test_fifo_lines(self):
        p = Pane("fifo", "ZAQ_FIFO=$HOME/preview %s $HOME/many" % ZAQ,
                 prepare=lambda home: {"tree": numbered_tree(home, 5)})
        self.addCleanup(p.close)
        self.wait_status(p, "1/5")
        fifo = os.path.join(p.dir, "preview")
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        many = os.path.join(p.dir, "many")
        p.keys("j")
        self.wait_status(p, "2/5")
        p.keys("j")
        self.wait_status(p, "3/5")
        p.keys("Escape")                # a lone Esc sends the hovered path again
        time.sleep(0.4)
        data = os.read(reader, 4096).decode()
        self.assertEqual(data, "%s/f01\n%s/f02\n%s/f02\n" % (many, many, many))

    def test_auto_fifo_and_sigterm(self):
        p = Pane("afifo", "%s -a $HOME/many" % ZAQ,
                 prepare=lambda home: {"tree": numbered_tree(home, 5)})
        self.addCleanup(p.close)
        self.wait_status(p, "1/5")
        pid = p.pid_of()
        fifo = "/tmp/zaq-fifo.%d" % pid
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(p.status(), 0)
        self.assertFalse(os.path.exists(fifo))

    def test_auto_fifo_removed_after_being_disabled(self):
        # The automatic FIFO goes at exit even when its use was given up
        # because something else took its place.
        p = Pane("afifo2", "%s -a $HOME/many" % ZAQ,
                 prepare=lambda home: {"tree": numbered_tree(home, 5)})
        self.addCleanup(p.close)
        self.wait_status(p, "1/5")
        fifo = "/tmp/zaq-fifo.%d" % p.pid_of()
        self.addCleanup(lambda: os.path.exists(fifo) and os.unlink(fifo))
        os.unlink(fifo)
        put(fifo)
        p.keys("j")                     # the hovered entry would go to the FIFO
        self.wait_status(p, "2/5")
        p.keys("C-q")
        self.assertEqual(p.status(), 0)
        self.assertFalse(os.path.exists(fifo))

    def test_auto_fifo_name_taken(self):
        # With -a a name that already exists is refused, and left alone.
        p = Pane("afifo3", "sh -c 'echo $$ > $HOME/pid; echo planted > /tmp/zaq-fifo.$$; "
                 "exec %s -a /' 2> $HOME/err; echo $? > $HOME/st" % ZAQ)
        self.addCleanup(p.close)
        self.assertEqual(p.status(), 0)
        with open(os.path.join(p.dir, "pid")) as f:
            planted = "/tmp/zaq-fifo.%d" % int(f.read())
        self.addCleanup(lambda: os.path.exists(planted) and os.unlink(planted))
        with open(os.path.join(p.dir, "st")) as f:
            self.assertEqual(f.read(), "1\n")
        with open(os.path.join(p.dir, "err")) as f:
            self.assertEqual(f.read(), "8356: File exists\n")
        with open(planted) as f:
            self.assertEqual(f.read(), "planted\n")

    def test_parent_gone(self):
        # With its parent gone zaq ends at the next time-out, at once and
        # without the exit handlers: the automatic FIFO stays behind.
        p = Pane("orphan", "sh -c '%s -a $HOME/many; echo inner=$?'" % ZAQ,
                 prepare=lambda home: {"tree": numbered_tree(home, 5)})
        self.addCleanup(p.close)
        self.wait_status(p, "1/5")
        pid = p.pid_of()
        fifo = "/tmp/zaq-fifo.%d" % pid
        self.addCleanup(lambda: os.path.exists(fifo) and os.unlink(fifo))
        with open("/proc/%d/stat" % pid) as f:
            parent = int(f.read().rsplit(")", 1)[1].split()[1])
        os.kill(parent, signal.SIGKILL)
        end = time.time() + 5
        while os.path.exists("/proc/%d" % pid) and time.time() < end:
            time.sleep(0.05)
        self.assertFalse(os.path.exists("/proc/%d" % pid))
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))

    def test_started_by_process_one(self):
        # A shell that is process 1 (as in a container) is a parent that stays.
        if subprocess.run(["unshare", "--fork", "--pid", "--mount-proc", "true"],
                          capture_output=True).returncode:
            self.skipTest("no pid namespace here")
        p = Pane("pid1", "unshare --fork --pid --mount-proc sh -c '%s $HOME/many; "
                 "echo $? > $HOME/st'" % ZAQ, prepare=lambda home: {"tree": numbered_tree(home, 5)})
        self.addCleanup(p.close)
        self.wait_status(p, "1/5")
        time.sleep(1.5)                 # past a time-out or two
        p.keys("j")
        self.wait_status(p, "2/5")
        p.keys("C-q")
        self.assertEqual(p.status(), 0)
        with open(os.path.join(p.dir, "st")) as f:
            self.assertEqual(f.read(), "0\n")

    def test_fifo_must_be_our_own(self):
        setups = ["ln -s /dev/null $HOME/preview", "touch $HOME/preview"]
        if os.geteuid() == 0:
            # Someone else's FIFO, as a planted one in a shared directory would be.
            setups.append("mkfifo -m 666 $HOME/preview; chown 65534 $HOME/preview")
        for setup in setups:
            p = Pane("fifobad", "%s; ZAQ_FIFO=$HOME/preview %s / 2> $HOME/err" % (setup, ZAQ))
            try:
                self.assertEqual(p.status(), 1, setup)
                with open(os.path.join(p.dir, "err")) as f:
                    self.assertIn("8356", f.read())
            finally:
                p.close()


if __name__ == "__main__":
    unittest.main()
