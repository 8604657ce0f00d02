"""The line editor through ], the live filter, and the selection as the user makes it."""
import os
import shlex
import signal
import subprocess
import time
import unittest

from fixtures import put, wait_file
from tmuxdrive import Pane, ZAQ


def names_tree(home, names, dirs=()):
    tree = os.path.join(home, "tree")
    os.mkdir(tree)
    for d in dirs:
        os.makedirs(os.path.join(tree, d))
    for n in names:
        put(os.path.join(tree, n), 1)
    return tree


class Prompts(unittest.TestCase):
    def pane(self, names=("alpha", "beta", "gamma"), dirs=(), args="", cols=60, rows=14, env=None,
             command=None, name="prompt"):
        def prepare(home):
            return {"tree": names_tree(home, names, dirs), "home": home}
        p = Pane(name, command or "%s %s {tree}" % (ZAQ, args), cols=cols, rows=rows, env=env,
                 prepare=prepare)
        self.addCleanup(p.close)
        self.tree = os.path.join(p.dir, "tree")
        return p

    def status_starts(self, p, prefix, timeout=5.0):
        return p.wait(lambda s: s[-1].startswith(prefix), timeout)

    def run_command(self, p, *keys):
        """At the >>> prompt: type, run, pass the Enter pause, and end the prompt."""
        self.status_starts(p, ">>>")
        for k in keys:
            if isinstance(k, tuple):
                p.keys(*k)
            else:
                p.literal(k)
        p.keys("Enter")
        p.wait_pause()
        p.keys("Enter")
        self.status_starts(p, ">>>")

    def test_line_editor_keys(self):
        p = self.pane()
        self.status_starts(p, "1/3 ")
        p.keys("]")
        out = lambda n: os.path.join(self.tree, n)
        # ^W after a/b/c leaves a/b/.
        self.run_command(p, "printf %s a/b/c", ("C-w",), " > w.out")
        self.assertEqual(wait_file(out("w.out")), b"a/b/")
        # 255 characters and no more, wherever the cursor stands.
        self.run_command(p, ">long.out printf %s ", "x" * 300, ("Home",), "y")
        head = len(">long.out printf %s ")
        self.assertEqual(wait_file(out("long.out")), b"x" * (255 - head))
        # Tab on an empty text brings the hovered name; ^A and ^E move to the ends.
        self.run_command(p, ("Tab",), ("C-a",), "printf %s ", ("C-e",), " > tab.out")
        self.assertEqual(wait_file(out("tab.out")), b"alpha")
        # Up recalls the last command.
        self.run_command(p, "echo once >> up.out")
        self.run_command(p, ("Up",))
        self.assertEqual(wait_file(out("up.out"), lambda d: d.count(b"\n") == 2), b"once\nonce\n")
        # ^U, ^K, ^B, ^F, ^D and backspace edit in place.
        self.run_command(p, "junk", ("C-u",), "echo abXc", ("C-b", "C-b"), ("C-d",),
                         ("C-f",), "d", ("BSpace",), " > edit.out")
        self.assertEqual(wait_file(out("edit.out")), b"abc\n")
        # A resize while editing keeps the text.
        p.literal("echo resized > r")
        p.resize(50, 12)
        p.wait(lambda s: len(s) == 12 and s[-1].startswith(">>> echo resized > r"))
        p.literal("esize.out")
        p.keys("Enter")
        p.wait_pause()
        p.keys("Enter")
        self.assertEqual(wait_file(out("resize.out")), b"resized\n")
        # Esc cancels the line and ends the prompt.
        self.status_starts(p, ">>>")
        p.literal("touch esc.out")
        p.keys("Escape")
        p.wait(lambda s: not s[-1].startswith(">>>"))
        time.sleep(0.3)
        self.assertFalse(os.path.exists(out("esc.out")))

    def test_filter(self):
        names = ("apple", "apricot", "banana", "cherry", "Avocado")
        p = self.pane(names=names, dirs=("zdir",))
        self.status_starts(p, "1/6 ")
        p.keys("/")
        p.wait(lambda s: s[-1] == "/" and "str [/], ic [:]" in s[-2])
        p.literal("ap")
        lines = p.wait(lambda s: s[-1] == "/ap")
        self.assertEqual([l.strip() for l in lines[2:4]], ["apple", "apricot"])
        self.assertEqual(lines[4].strip(), "")
        # A character that matches nothing is refused; the listing stays.
        p.literal("x")
        time.sleep(0.3)
        lines = p.wait(lambda s: s[-1] == "/ap")
        self.assertEqual(lines[3].strip(), "apricot")
        # Backspace widens again.
        p.keys("BSpace", "BSpace")
        lines = p.wait(lambda s: s[-1] == "/" and s[7].strip() == "cherry")
        # ^L clears a filter and brings it back.
        p.literal("an")
        p.wait(lambda s: s[-1] == "/an" and s[2].strip() == "banana")
        p.keys("C-l")
        p.wait(lambda s: s[-1] == "/" and s[7].strip() == "cherry")
        p.keys("C-l")
        p.wait(lambda s: s[-1] == "/an" and s[2].strip() == "banana" and s[3].strip() == "")
        # Backspace on an empty filter leaves the prompt.
        p.keys("C-l", "BSpace")
        self.status_starts(p, "1/6 ")
        # ":" toggles ignoring case, "/" the expression form.
        p.keys("/")
        p.wait(lambda s: s[-1] == "/")
        p.literal(":")
        p.wait(lambda s: "str [/], noic [:]" in s[-2])
        p.literal("A")
        p.wait(lambda s: s[-1] == "/A" and s[2].strip() == "Avocado" and s[3].strip() == "")
        p.keys("BSpace")
        p.literal("/")
        p.wait(lambda s: s[-1] == "\\" and "reg [/], noic [:]" in s[-2])
        p.literal("^b.*a$")
        p.wait(lambda s: s[-1] == "\\^b.*a$" and s[2].strip() == "banana" and s[3].strip() == "")
        # Enter ends the filter and opens the hovered entry (files: the stand-in).
        p.keys("Escape")
        p.wait(lambda s: not s[-1].startswith("\\"))

    def test_type_to_nav_auto_enter(self):
        p = self.pane(names=("afile",), dirs=("docs/inside", "downloads", "music/inner"), args="-n")
        p.wait(lambda s: s[-1] == "/")
        p.literal("do")
        p.wait(lambda s: s[-1] == "/do" and s[3].strip() == "downloads/")
        p.literal("c")      # one directory left: entered at once
        p.wait(lambda s: s[0].endswith("/tree/docs"))
        p.wait(lambda s: s[-1] == "/")
        p.keys("Escape")
        self.status_starts(p, "1/1 ")
        # ^N turns type-to-nav off: letters are keys again.
        p.keys("C-n")
        time.sleep(0.2)
        p.keys("h")
        p.wait(lambda s: s[0].endswith("/tree") and s[-1].startswith("1/4 "))
        p.keys("C-n")
        p.wait(lambda s: s[-1] == "/")

    def test_two_byte_characters_stop_at_23(self):
        name = "\u00e9" * 30
        p = self.pane(names=(name, "other"))
        self.status_starts(p, "1/2 ")
        p.keys("/")
        p.wait(lambda s: s[-1] == "/")
        p.literal("\u00e9" * 30)
        lines = p.wait(lambda s: s[-1] == "/" + "\u00e9" * 23)
        time.sleep(0.3)
        self.assertEqual(p.screen()[-1], "/" + "\u00e9" * 23)
        self.assertEqual(lines[3].strip(), "")

    def test_selection_in_three_directories(self):
        p = self.pane(names=("a1", "a2"), dirs=("d1", "d2"))
        for d in ("d1", "d2"):
            for n in ("x", "y z", "q'\""):
                put(os.path.join(self.tree, d, n), 1)
        sel = os.path.join(p.dir, ".config", "zaq", ".selection")
        self.status_starts(p, "1/4 ")
        p.keys("j", "j", "Space")                 # a1, cursor moves on to a2
        self.status_starts(p, "4/4  +1 ")
        p.keys("g", "Enter")
        p.wait(lambda s: s[0].endswith("/tree/d1"))
        p.keys("Space", "Space")                  # q'" and x
        self.status_starts(p, "3/3  +3 ")
        p.keys("h", "j", "Enter")
        p.wait(lambda s: s[0].endswith("/tree/d2"))
        p.keys("G", "Space")                      # y z: the last entry, the cursor stays
        self.status_starts(p, "3/3  +4 ")
        p.keys("g", "Space", "Space")             # q'" selected, then x selected
        self.status_starts(p, "3/3  +6 ")
        p.keys("k", "Space")                      # x unselected again
        self.status_starts(p, "3/3  +5 ")
        t = self.tree
        want = [t + "/a1", t + "/d1/q'\"", t + "/d1/x", t + "/d2/y z", t + "/d2/q'\""]
        self.assertEqual(wait_file(sel, lambda d: d == "\0".join(want).encode()),
                         "\0".join(want).encode())
        # The marks are found again in a directory entered anew.
        p.keys("h", "k", "Enter")
        lines = p.wait(lambda s: s[0].endswith("/tree/d1"))
        self.assertEqual([l[:1] for l in lines[2:5]], ["+", "+", " "])

    def edit_stub(self, home, name, script):
        path = os.path.join(home, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + script)
        os.chmod(path, 0o755)
        return path

    def test_edit_selection(self):
        # The editor drops one line of the list, by its number from 0.
        drop = ("import sys; f = sys.argv[1]; l = open(f).read().split(chr(10)); "
                "del l[int(sys.argv[2])]; open(f, 'w').write(chr(10).join(l))")
        p = self.pane(names=("one", "two", "three"), dirs=("new\n/line",),
                      env={"DROP": drop}, command="VISUAL=$HOME/ed.sh %s {tree}" % ZAQ)
        sel = os.path.join(p.dir, ".config", "zaq", ".selection")
        t = self.tree
        mode = os.path.join(p.dir, "mode")
        # The stub's action is chosen by a file, so one zaq sees every case.
        self.edit_stub(p.dir, "ed.sh",
                       'case "$(cat %s)" in\n'
                       'drop) python3 -c "$DROP" "$1" 1;;\n'
                       'add) echo /etc/passwd >> "$1";;\n'
                       'two) python3 -c "$DROP" "$1" 3;;\n'
                       'esac\n' % mode)

        def set_mode(text):
            with open(mode, "w") as f:
                f.write(text)
        self.status_starts(p, "1/4 ")
        # Sorted: new\n/, one, three, two.
        p.keys("j", "Space", "Space", "Space")
        self.status_starts(p, "4/4  +3 ")
        set_mode("drop")
        p.keys("E")                      # the editor runs within the same second
        want = [t + "/one", t + "/two"]
        self.assertEqual(wait_file(sel, lambda d: d == "\0".join(want).encode()),
                         "\0".join(want).encode())
        self.status_starts(p, "4/4  +2 ")
        # A path through a directory whose name ends in a newline: a list that
        # holds it splits into paths nobody selected, so editing it fails.
        p.keys("g", "Enter")
        p.wait(lambda s: s[2].strip() == "line/")
        p.keys("Space")
        self.assertEqual(wait_file(sel, lambda d: d == "\0".join(want + [t + "/new\n/line"]).encode()),
                         "\0".join(want + [t + "/new\n/line"]).encode())
        set_mode("two")
        p.keys("E")
        p.wait_text("failed!")
        self.assertEqual(wait_file(sel, lambda d: d == b""), b"")
        p.keys("h")
        self.status_starts(p, "1/4 ")
        p.keys("j", "Space", "Space")
        self.status_starts(p, "4/4  +2 ")
        set_mode("add")
        p.keys("E")
        p.wait_text("failed!")
        self.assertEqual(wait_file(sel, lambda d: d == b""), b"")
        # Nothing selected here, but a file written by another instance: it is shown.
        with open(sel, "wb") as f:
            f.write(b"/x/one\0/x/two")
        p.keys("E")
        lines = p.wait_pause()
        self.assertIn("/x/one", lines)
        self.assertIn("/x/two", lines)
        p.keys("Enter")
        os.unlink(sel)
        p.keys("E")
        p.wait_text("0 selected")


class Children(unittest.TestCase):
    def test_sigpipe_default_with_a_fifo(self):
        def prepare(home):
            os.mkfifo(os.path.join(home, "fifo"))
            return {"tree": names_tree(home, ("a",))}
        p = Pane("child", "ZAQ_FIFO=$HOME/fifo %s {tree}" % ZAQ, prepare=prepare)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/1 "))
        p.keys("]")
        p.wait(lambda s: s[-1].startswith(">>>"))
        p.literal("grep SigIgn /proc/self/status > $HOME/ign")
        p.keys("Enter")
        p.wait_pause()
        p.keys("Enter", "Enter")
        data = wait_file(os.path.join(p.dir, "ign"), lambda d: b"\n" in d)
        mask = int(data.split(b":")[1], 16)
        self.assertEqual(mask & (1 << (signal.SIGPIPE - 1)), 0, data)

    def test_pick_to_a_pipe_gets_only_the_paths(self):
        def prepare(home):
            return {"tree": names_tree(home, ("a", "b"))}
        p = Pane("pick", "%s -p - {tree} | od -c > $HOME/picked" % ZAQ, prepare=prepare)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("]")
        p.wait(lambda s: s[-1].startswith(">>>"))
        p.literal("echo noise; echo more >&2")
        p.keys("Enter")
        p.wait_pause()
        p.keys("Enter", "Enter")
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("j", "Space", "C-q")
        self.assertEqual(p.status(), 0)
        out = subprocess.run(["od", "-c"], input=(os.path.join(p.dir, "tree", "b")).encode(),
                             capture_output=True).stdout
        self.assertEqual(wait_file(os.path.join(p.dir, "picked"), lambda d: len(d) > 0), out)

    def test_term_removes_the_selection_file(self):
        def prepare(home):
            return {"tree": names_tree(home, ("a", "b"))}
        p = Pane("term", "%s {tree}" % ZAQ, prepare=prepare)
        self.addCleanup(p.close)
        sel = os.path.join(p.dir, ".config", "zaq", ".selection")
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("Space")
        wait_file(sel, lambda d: d.endswith(b"/a"))
        os.kill(p.pid_of(), signal.SIGTERM)
        self.assertEqual(p.status(), 0)
        self.assertFalse(os.path.exists(sel))

    def test_odd_home_and_selection_paths_run_nothing(self):
        odd = "h o'm\"e$(touch MARK)`touch MARK`"
        sel_name = "sel 'x'$(touch MARK)"

        def prepare(home):
            os.mkdir(os.path.join(home, odd))
            return {"tree": names_tree(home, ("a", "b"))}
        p = Pane("odd", 'HOME="$PWD"/%s ZAQ_SEL="$PWD"/%s/%s VISUAL=true %s {tree}'
                 % (shlex.quote(odd), shlex.quote(odd), shlex.quote(sel_name), ZAQ),
                 prepare=prepare)
        self.addCleanup(p.close)
        sel = os.path.join(p.dir, odd, sel_name)
        p.wait(lambda s: s[-1].startswith("1/2 "))
        self.assertTrue(os.path.isdir(os.path.join(p.dir, odd, ".config", "zaq", "plugins")))
        # Written by another instance: E shows it through a shell line.
        with open(sel, "wb") as f:
            f.write(b"/other/one\0/other/two")
        p.keys("E")
        lines = p.wait_pause()
        self.assertIn("/other/two", lines)
        p.keys("Enter")
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("Space", "Space")
        tree = os.path.join(p.dir, "tree")
        want = (tree + "/a\0" + tree + "/b").encode()
        self.assertEqual(wait_file(sel, lambda d: d == want), want)
        p.keys("E")         # the editor changes nothing
        p.wait(lambda s: s[-1].startswith("2/2 "))
        os.kill(p.pid_of(), signal.SIGTERM)
        self.assertEqual(p.status(), 0)
        self.assertFalse(os.path.exists(sel))
        for root, dirs, files in os.walk(p.dir):
            self.assertNotIn("MARK", files, root)

if __name__ == "__main__":
    unittest.main()
