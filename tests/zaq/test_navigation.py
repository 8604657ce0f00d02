"""Navigation, contexts, sessions and opening files, as tmux shows them."""
import os
import shlex
import subprocess
import time
import unittest

from fixtures import put, wait_file, wait_for
from tmuxdrive import Pane, ZAQ


def tree_of(home, files=(), dirs=(), sizes=None):
    tree = os.path.join(home, "tree")
    os.mkdir(tree)
    for d in dirs:
        os.makedirs(os.path.join(tree, d))
    for f in files:
        put(os.path.join(tree, f), (sizes or {}).get(f, 1))
    return tree


def recorder(home, name):
    """A stub that writes its arguments, one per line, to HOME/NAME.args."""
    path = os.path.join(home, name)
    with open(path, "w") as f:
        f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >> %s\n'
                % shlex.quote(path + ".args"))
    os.chmod(path, 0o755)
    return path


class Navigation(unittest.TestCase):
    def pane(self, files=(), dirs=(), args="", env=None, cols=60, rows=14, command=None,
             sizes=None, name="nav", prepare=None):
        def prep(home):
            tree_of(home, files, dirs, sizes)
            if prepare:
                prepare(home)
            return {"tree": os.path.join(home, "tree")}
        env = dict(env or {})
        env.setdefault("ZAQ_OPENER", "true")
        p = Pane(name, command or "%s %s {tree}" % (ZAQ, args), cols=cols, rows=rows, env=env,
                 prepare=prep)
        self.addCleanup(p.close)
        self.home = p.dir
        self.tree = os.path.join(p.dir, "tree")
        return p

    def status(self, p, prefix, timeout=5.0):
        return p.wait(lambda s: s[-1].startswith(prefix), timeout)

    def top(self, p, suffix):
        return p.wait(lambda s: s[0].endswith(suffix))

    def test_jump_key(self):
        p = self.pane(files=("apple", "avocado", "banana", "Blue"), dirs=("adir",))
        self.status(p, "1/5 ")
        # Sorted: adir/, Blue, apple, avocado, banana.
        table = [("a", "3/5 "), ("a", "4/5 "), ("a", "4/5 "), ("b", "2/5 "), ("B", "5/5 "),
                 ("'", "2/5 "), ("z", "2/5 ")]
        for answer, where in table:
            p.keys("'")
            p.wait_text("first file (')/char?")
            p.literal(answer)
            self.status(p, where)

    def test_go_to_keys(self):
        p = self.pane(dirs=("sub/deeper",))
        self.status(p, "1/1 ")
        p.keys("Enter")
        self.top(p, "~/tree/sub")
        for key, there in (("~", "1 2 3 4 ~"), ("`", "1 2 3 4 /")):
            p.keys(key)
            p.wait(lambda s: s[0] == there)
            p.keys(key)                    # pressed again: back where it came from
            self.top(p, "~/tree/sub")
        p.keys("-")
        p.wait(lambda s: s[0] == "1 2 3 4 /")
        p.keys("@")
        self.top(p, "~/tree")
        before = p.screen()
        p.keys("@")                        # at the start directory: nothing
        time.sleep(0.3)
        self.assertEqual(p.screen(), before)

    def test_mark_and_bookmarks(self):
        def prepare(home):
            os.makedirs(os.path.join(home, "bm", "one"))
            os.makedirs(os.path.join(home, "bm", "two"))
        p = self.pane(dirs=("sub",), prepare=prepare,
                      env={"ZAQ_BMS": "a:~/bm/one;b:~/bm/two"})
        self.status(p, "1/1 ")
        p.keys("b")
        p.wait(lambda s: s[-1] == "keys: a b")
        p.keys("b")
        self.top(p, "~/bm/two")
        p.keys("Enter")                  # an empty directory: reload
        p.keys(",")
        p.wait(lambda s: s[-1].endswith("/bm/two"))
        p.keys("`")
        p.wait(lambda s: s[0] == "1 2 3 4 /")
        p.keys("b")
        p.wait(lambda s: s[-1] == "keys: , a b")
        p.keys(",")
        self.top(p, "~/bm/two")
        p.keys("b", "a")
        self.top(p, "~/bm/one")
        p.keys("b", "q")
        p.wait_text("invalid key")

    def test_contexts_keep_their_own_state(self):
        p = self.pane(files=("f1", "f2", "g1"), dirs=("d1", "d2"))
        self.status(p, "1/5 ")
        p.keys("j", "j")                 # context 1 hovers f1
        self.status(p, "3/5 ")
        p.keys("2")
        self.status(p, "1/5 ")           # a new context starts in the current directory, at the top
        p.keys("g", "Enter")             # context 2 goes into d1
        self.top(p, "~/tree/d1")
        p.keys("1")
        self.status(p, "3/5 ")
        p.keys("3", "/")
        p.wait(lambda s: s[-1] == "/")
        p.literal("g")
        p.wait(lambda s: s[-1] == "/g")
        p.keys("Escape")                 # context 3 keeps its filter
        self.status(p, "1/1 ")
        p.keys("4", "G")
        self.status(p, "5/5 ")
        p.keys("1")
        self.status(p, "3/5 ")
        self.top(p, "~/tree")
        p.keys("2")
        self.top(p, "~/tree/d1")
        p.keys("3")
        lines = self.status(p, "1/1 ")
        self.assertEqual(lines[2].strip(), "g1")
        p.keys("4")
        self.status(p, "5/5 ")

    def test_tab_and_shift_tab(self):
        p = self.pane(dirs=("a/in", "b/in"))
        self.status(p, "1/2 ")
        p.keys("BTab")                   # only context 1 in use: context 2 opens
        p.keys("Enter")
        self.top(p, "~/tree/a")
        p.keys("Tab")                    # the only other context in use
        self.top(p, "~/tree")
        p.keys("BTab")                   # the first one not in use after 1: context 3
        p.keys("j", "Enter")
        self.top(p, "~/tree/b")
        p.keys("4")
        self.top(p, "~/tree/b")
        p.keys("`")
        p.wait(lambda s: s[0] == "1 2 3 4 /")
        for key, there in (("BTab", "~/tree/b"), ("BTab", "~/tree/a"), ("Tab", "~/tree/b"),
                           ("Tab", " /"), ("Tab", " ~/tree")):
            p.keys(key)
            self.top(p, there)

    def test_session_saved_and_loaded_again(self):
        p = self.pane(files=("x", "y", "z"), dirs=("d/in",), name="sess")
        self.status(p, "1/4 ")
        p.keys("G", "2")
        self.status(p, "1/4 ")
        p.keys("Enter")
        self.top(p, "~/tree/d")
        p.keys("s", "s")
        p.wait(lambda s: s[-1].startswith("session name:"))
        p.literal("work")
        p.keys("Enter")
        saved = self.status(p, "1/1 ")
        self.assertTrue(os.path.exists(os.path.join(self.home, ".config/zaq/sessions/work")))
        p.keys("C-q")
        p.wait_text("Quit all contexts?")    # two contexts are open
        p.keys("y")
        p.status()
        q = Pane("sess2", "%s -s work" % ZAQ, cols=60, rows=14, cwd="/",
                 env={"HOME": self.home})
        self.addCleanup(q.close)
        lines = q.wait(lambda s: s[-1].startswith("1/1 "))
        self.assertEqual(lines, saved)
        q.keys("1")
        lines = self.status(q, "4/4 ")
        self.assertTrue(lines[0].endswith("~/tree"))
        # s l and then s r: the state before the load comes back and "@" goes.
        q.keys("s", "l")
        q.wait(lambda s: s[-1].startswith("session name:"))
        q.literal("work")
        q.keys("Enter")
        self.top(q, "~/tree/d")
        auto = os.path.join(self.home, ".config/zaq/sessions/@")
        self.assertTrue(os.path.exists(auto))
        q.keys("s", "r")
        self.status(q, "4/4 ")
        self.top(q, "~/tree")
        self.assertFalse(os.path.exists(auto))

    def test_damaged_session_at_start(self):
        def prepare(home):
            os.makedirs(os.path.join(home, ".config/zaq/sessions"))
            with open(os.path.join(home, ".config/zaq/sessions/bad"), "wb") as f:
                f.write(b"\x02" + b"\0" * 200)
        p = self.pane(files=("x",), prepare=prepare, command="cd {tree} && %s -s bad" % ZAQ)
        p.wait_text("failed!")
        self.status(p, "1/1 ")
        self.top(p, "~/tree")

    def test_failed_save_keeps_the_old_session(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small file system")
        p = self.pane(files=("x", "y"), name="full")
        sessions = os.path.join(self.home, ".config/zaq/sessions")
        self.status(p, "1/2 ")
        p.keys("j", "s", "s")
        p.wait(lambda s: s[-1].startswith("session name:"))
        p.literal("keep")
        p.keys("Enter")
        self.status(p, "2/2 ")
        old = wait_file(os.path.join(sessions, "keep"))
        tmp = os.path.join(self.home, "small")
        os.mkdir(tmp)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", tmp]).returncode:
            self.skipTest("cannot mount tmpfs here")
        self.addCleanup(subprocess.run, ["umount", "-l", tmp])
        with open(os.path.join(tmp, "keep"), "wb") as f:
            f.write(old)
        subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(tmp, "fill"), "bs=1k",
                        "count=64"], capture_output=True)
        subprocess.run(["mount", "--bind", tmp, sessions], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", sessions])
        p.keys("k", "s", "s")
        p.wait(lambda s: s[-1].startswith("session name:"))
        p.literal("keep")
        p.keys("Enter")
        p.wait_text("failed!")
        self.assertEqual(wait_file(os.path.join(sessions, "keep")), old)
        self.assertEqual(sorted(os.listdir(sessions)), ["fill", "keep"])
        p.keys("s", "l")
        p.wait(lambda s: s[-1].startswith("session name:"))
        p.literal("keep")
        p.keys("Enter")
        self.status(p, "2/2 ")

    def test_detail_toggle_leaves_the_disk_usage_order(self):
        p = self.pane(files=("a", "b"), sizes={"a": 5000, "b": 10})
        self.status(p, "1/2 ")
        p.keys("t", "d")
        p.wait(lambda s: s[-1].startswith("1/2 du:"))
        p.keys("d")
        p.wait(lambda s: not s[-1].startswith("1/2 du:") and "2024-01-02" not in s[2])
        p.keys("t", "a")
        p.wait(lambda s: s[-1].startswith("1/2 au:"))


class Opening(unittest.TestCase):
    def pane(self, files=(), sizes=None, args="", env=None, command=None, name="open"):
        def prep(home):
            tree_of(home, files, (), sizes)
            for stub in ("opener", "editor", "pager"):
                recorder(home, stub)
            return {"tree": os.path.join(home, "tree")}
        base = {"ZAQ_OPENER": "$HOME/opener", "VISUAL": "$HOME/editor", "PAGER": "$HOME/pager"}
        exports = " ".join('%s="%s"' % kv for kv in base.items())
        p = Pane(name, command or "%s %s %s {tree}" % (exports, ZAQ, args), cols=60, rows=14,
                 env=env, prepare=prep)
        self.addCleanup(p.close)
        self.home = p.dir
        self.tree = os.path.join(p.dir, "tree")
        return p

    def args_of(self, stub, count=1):
        data = wait_file(os.path.join(self.home, stub + ".args"),
                         lambda d: d.count(b"\n") >= count)
        return data.decode().splitlines()

    def status(self, p, prefix):
        return p.wait(lambda s: s[-1].startswith(prefix))

    def test_by_type(self):
        files = ("README", "empty", "notes.txt", "x.tar.gz")
        p = self.pane(files=files, sizes={"empty": 0}, args="-e")
        self.status(p, "1/4 ")
        with open(os.path.join(self.tree, "notes.txt"), "w") as f:
            f.write("plain text\n")
        with open(os.path.join(self.tree, "README"), "wb") as f:
            f.write(b"\x7fELF\x00\x01\x02\x03" * 64)
        p.keys("Enter")                               # README: not text, to the opener
        self.assertEqual(self.args_of("opener"), [self.tree + "/README"])
        p.keys("j", "Enter")
        p.wait_text("empty! edit/open with")
        p.keys("j", "Enter")                          # text to the editor with -e
        self.assertEqual(self.args_of("editor"), [self.tree + "/notes.txt"])
        p.keys("j", "Enter")
        p.wait_text("'o'pen / e'x'tract / 'l's / 'm'nt?")
        p.keys("o")
        self.assertEqual(self.args_of("opener", 2)[1], self.tree + "/x.tar.gz")
        p.keys("Enter")
        p.wait_text("'o'pen / e'x'tract / 'l's / 'm'nt?")
        p.keys("q")
        p.wait_text("invalid key")

    def test_enter_only_with_o(self):
        p = self.pane(files=("a",), args="-o -c")
        self.status(p, "1/1 ")
        p.keys("l")
        time.sleep(0.5)
        self.assertFalse(os.path.exists(os.path.join(self.home, "opener.args")))
        p.keys("Enter")
        self.assertEqual(self.args_of("opener"), [self.tree + "/a"])

    def test_pick_with_enter_into_a_pipe(self):
        p = self.pane(files=("a", "b"), command="%s -p - {tree} | cat > $HOME/picked" % ZAQ)
        self.status(p, "1/2 ")
        p.keys("j", "Enter")
        self.assertEqual(p.status(), 0)
        self.assertEqual(wait_file(os.path.join(self.home, "picked"), lambda d: d != b""),
                         (self.tree + "/b").encode())

    def test_explore_mode_sends_the_fifo_line(self):
        p = self.pane(files=("a", "b"),
                      command='ZAQ_OPENER="$HOME/opener" ZAQ_FIFO=$HOME/fifo %s -F 1 {tree}' % ZAQ)
        self.status(p, "1/2 ")
        fd = os.open(os.path.join(self.home, "fifo"), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, fd)
        p.keys("j")
        time.sleep(0.3)
        try:                                        # cursor moves send nothing in explore mode
            self.assertEqual(os.read(fd, 4096), b"")
        except BlockingIOError:
            pass
        p.keys("Enter")
        end, data = time.time() + 5, b""
        while not data.endswith(b"\n") and time.time() < end:
            try:
                data += os.read(fd, 4096)
            except BlockingIOError:
                time.sleep(0.05)
        self.assertEqual(data, (self.tree + "/b\n").encode())
        p.keys("l")                                 # l opens it
        self.assertEqual(self.args_of("opener"), [self.tree + "/b"])

    def test_file_details_and_open_with(self):
        p = self.pane(files=("a b",))
        self.status(p, "1/1 ")
        p.keys("f")
        lines = self.args_of("pager")
        self.assertEqual(len(lines), 1)
        wait_for(lambda: not os.path.exists(lines[0]), 5.0)   # removed once the pager ends
        p.keys("o")
        p.wait(lambda s: s[-1].startswith("open with:"))
        p.literal(os.path.join(self.home, "editor") + " -x")
        p.keys("Enter")
        p.wait_text("'c'li / 'g'ui?")
        p.keys("c")
        self.assertEqual(self.args_of("editor", 2), ["-x", self.tree + "/a b"])
        p.keys("o")
        p.wait(lambda s: s[-1].startswith("open with:"))
        p.literal(os.path.join(self.home, "opener"))
        p.keys("Enter")
        p.wait_text("'c'li / 'g'ui?")
        p.keys("g")
        self.assertEqual(self.args_of("opener"), [self.tree + "/a b"])


if __name__ == "__main__":
    unittest.main()
