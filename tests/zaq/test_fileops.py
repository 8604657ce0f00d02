"""File operations on hostile names: each action changes exactly what was asked, and no name runs."""
import hashlib
import os
import shlex
import stat
import subprocess
import time
import unittest

from fixtures import put, wait_for
from tmuxdrive import Pane, ZAQ

HOSTILE = ["a b", "q'uote", 'dq"uote', "$(touch MARK)", "`touch MARK`", "pi|pe", "am&p",
           "back\\slash", "-rf", "--help", "--target-directory=x"]
LONG = "L" * 255
# The current directory's own name is hostile too.
DEST = "dest '$(touch MARK)' \"x\"|&\\"


def listing(root):
    """Every entry under root: relative path -> (type, mode, content digest or link target)."""
    out = {}
    for dirpath, dirs, files in os.walk(root):
        for name in dirs + files:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                out[rel] = ("l", 0, os.readlink(full))
            elif stat.S_ISDIR(st.st_mode):
                out[rel] = ("d", stat.S_IMODE(st.st_mode), "")
            else:
                with open(full, "rb") as f:
                    out[rel] = ("f", stat.S_IMODE(st.st_mode), hashlib.sha1(f.read()).hexdigest())
    return out


class FileOps(unittest.TestCase):
    def pane(self, names=HOSTILE, extra=None, env=None, args="", name="ops", cols=70, rows=16,
             pre=""):
        def prepare(home):
            src = os.path.join(home, "src")
            os.mkdir(src)
            for i, n in enumerate(names):
                put(os.path.join(src, n), i + 1)
                with open(os.path.join(src, n), "wb") as f:
                    f.write(("content of %s\n" % n).encode())
            os.mkdir(os.path.join(home, DEST))
            if extra:
                extra(home)
            return {"src": src}
        base_env = {"ZAQ_BMS": "d:~/" + DEST + ";s:~/src", "ZAQ_OPENER": "true"}
        base_env.update(env or {})
        p = Pane(name, "%s %s %s {src}" % (pre, ZAQ, args), cols=cols, rows=rows, env=base_env,
                 prepare=prepare)
        self.addCleanup(p.close)
        self.home = p.dir
        self.src = os.path.join(p.dir, "src")
        self.dest = os.path.join(p.dir, DEST)
        self.sel = os.path.join(p.dir, ".config", "zaq", ".selection")
        return p

    def status(self, p, prefix, timeout=5.0):
        return p.wait(lambda s: s[-1].startswith(prefix), timeout)

    def snapshot(self):
        return listing(self.home)

    def assert_no_mark(self):
        for dirpath, dirs, files in os.walk("/tmp"):
            self.assertNotIn("MARK", files, dirpath)
            dirs[:] = [d for d in dirs if dirpath != "/tmp" or d.startswith("zaq-test-")]

    def changed(self, before, after):
        added = {k: v for k, v in after.items() if k not in before}
        removed = {k: v for k, v in before.items() if k not in after}
        modified = {k: (before[k], after[k]) for k in before if k in after and before[k] != after[k]}
        return added, removed, modified

    def select_all_and_go_to_dest(self, p, count):
        self.status(p, "1/%d " % count)
        p.keys("a")
        self.status(p, "1/%d  +%d " % (count, count))
        p.keys("b", "d")
        self.status(p, "0/0")

    def ignore_config(self, d):
        return {k: v for k, v in d.items() if not k.startswith(".config") and k != "run.sh"
                and k != "status" and not k.startswith(".zaq")}

    def test_copy_here(self):
        p = self.pane()
        before = self.ignore_config(self.snapshot())
        self.select_all_and_go_to_dest(p, len(HOSTILE))
        p.keys("p")
        self.status(p, "1/%d " % len(HOSTILE))
        after = self.ignore_config(self.snapshot())
        added, removed, modified = self.changed(before, after)
        self.assertEqual(removed, {})
        self.assertEqual(modified, {})
        self.assertEqual(sorted(added), sorted(os.path.join(DEST, n) for n in HOSTILE))
        for n in HOSTILE:
            self.assertEqual(after[os.path.join(DEST, n)][2], before[os.path.join("src", n)][2])
        self.assertEqual(open(self.sel, "rb").read(), b"")
        self.assert_no_mark()

    def test_move_here(self):
        p = self.pane()
        before = self.ignore_config(self.snapshot())
        self.select_all_and_go_to_dest(p, len(HOSTILE))
        p.keys("v")
        self.status(p, "1/%d " % len(HOSTILE))
        after = self.ignore_config(self.snapshot())
        added, removed, modified = self.changed(before, after)
        self.assertEqual(sorted(removed), sorted(os.path.join("src", n) for n in HOSTILE))
        self.assertEqual(sorted(added), sorted(os.path.join(DEST, n) for n in HOSTILE))
        self.assertEqual(modified, {"src": (before["src"], after["src"])} if "src" in modified else {})
        self.assert_no_mark()

    def test_copy_as_with_an_editor_that_ends_in_a_newline(self):
        def extra(home):
            with open(os.path.join(home, "ed.py"), "w") as f:
                f.write("import sys\nf = sys.argv[1]\nl = open(f).read().split('\\n')\n"
                        "l = [x if x.startswith('#') else x + '.copy' for x in l]\n"
                        "open(f, 'w').write('\\n'.join(l) + '\\n')\n")
            with open(os.path.join(home, "ed.sh"), "w") as f:
                f.write('#!/bin/sh\nexec python3 "$HOME/ed.py" "$1"\n')
            os.chmod(os.path.join(home, "ed.sh"), 0o755)
        p = self.pane(extra=extra, pre='VISUAL="$HOME/ed.sh"')
        before = self.ignore_config(self.snapshot())
        self.status(p, "1/%d " % len(HOSTILE))
        p.keys("a", "b", "d")
        self.status(p, "0/0")
        p.keys("w")
        p.wait_text("'c'p / 'm'v as?")
        p.keys("c")
        self.status(p, "1/%d " % len(HOSTILE))
        after = self.ignore_config(self.snapshot())
        added, removed, modified = self.changed(before, after)
        self.assertEqual(removed, {})
        self.assertEqual(sorted(added), sorted(os.path.join(DEST, n + ".copy") for n in HOSTILE))
        self.assert_no_mark()

    def test_delete_answers(self):
        p = self.pane(names=["keep", "gone", "-rf", "ask"], env={"ZAQ_TRASH": "0"})
        self.status(p, "1/4 ")                     # -rf, ask, gone, keep
        p.keys("x")
        p.wait_text("rm -rf current file? [Esc cancels]")
        p.keys("Escape")
        time.sleep(0.3)
        self.assertTrue(os.path.exists(os.path.join(self.src, "-rf")))
        p.keys("x")
        p.wait_text("rm -rf current file? [Esc cancels]")
        p.keys("y")
        wait_for(lambda: not os.path.exists(os.path.join(self.src, "-rf")))
        p.wait(lambda s: s[-1].startswith("1/3 "))  # the neighbour is hovered
        p.keys("x")
        p.wait_text("rm -rf current file?")
        p.keys("n")                                 # rm -ir asks; answered no
        p.wait_text("remove regular file")
        p.literal("n")
        p.keys("Enter")
        self.status(p, "1/3 ")
        self.assertTrue(os.path.exists(os.path.join(self.src, "ask")))
        p.keys("j", "x", "y")
        wait_for(lambda: not os.path.exists(os.path.join(self.src, "gone")))
        self.assertTrue(os.path.exists(os.path.join(self.src, "keep")))

    def test_delete_selection(self):
        p = self.pane()
        before = self.ignore_config(self.snapshot())
        self.status(p, "1/%d " % len(HOSTILE))
        p.keys("j", "Space", "Space", "Space")
        self.status(p, "5/%d  +3 " % len(HOSTILE))
        p.keys("x")
        p.wait_text("'c'urrent / 's'el?")
        p.keys("s")
        p.wait_text("rm -rf 3 file(s)? [Esc cancels]")
        p.keys("Escape")
        p.wait_text("cancelled")
        p.keys("x", "s")
        p.wait_text("rm -rf 3 file(s)? [Esc cancels]")
        p.keys("y")
        p.wait(lambda s: s[-1].startswith("2/%d " % (len(HOSTILE) - 3)))   # `touch MARK` still hovered
        after = self.ignore_config(self.snapshot())
        added, removed, modified = self.changed(before, after)
        self.assertEqual(len(removed), 3)
        self.assertEqual(added, {})
        self.assert_no_mark()

    def test_trash_with_gio(self):
        p = self.pane(names=["a b", "-rf", "c"], env={"ZAQ_TRASH": "2"})
        trash = os.path.join(self.home, ".local/share/Trash/files")
        self.status(p, "1/3 ")                      # -rf, a b, c
        p.keys("x")
        p.wait_text("trash current file? [Esc cancels]")
        p.keys("n")                                 # anything but y does nothing
        time.sleep(0.3)
        self.assertTrue(os.path.exists(os.path.join(self.src, "-rf")))
        p.keys("x", "y")
        wait_for(lambda: os.path.exists(os.path.join(trash, "-rf")))
        self.status(p, "1/2 ")
        p.keys("Space", "Space", "x", "s")
        p.wait_text("trash 2 file(s)? [Esc cancels]")
        p.keys("y")
        wait_for(lambda: sorted(os.listdir(trash)) == ["-rf", "a b", "c"])
        self.assertEqual(os.listdir(self.src), [])

    def test_trash_put_gets_each_path(self):
        def extra(home):
            os.mkdir(os.path.join(home, "bin"))
            with open(os.path.join(home, "bin", "trash-put"), "w") as f:
                f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "$HOME/trash.args"\n')
            os.chmod(os.path.join(home, "bin", "trash-put"), 0o755)
        p = self.pane(names=["a b", "c"], extra=extra, env={"ZAQ_TRASH": "1"},
                      pre='PATH="$HOME/bin:$PATH"')
        self.status(p, "1/2 ")
        p.keys("x", "y")
        args = os.path.join(self.home, "trash.args")
        wait_for(lambda: os.path.exists(args))
        p.keys("a", "x", "s")
        p.wait_text("trash 2 file(s)?")
        p.keys("y")
        wait_for(lambda: open(args).read().count("\n") == 3)
        self.assertEqual(open(args).read().split("\n")[:3],
                         [self.src + "/a b", self.src + "/a b", self.src + "/c"])

    def test_emptied_selection_file_removes_nothing(self):
        def extra(home):
            put(os.path.join(home, "src", "sh"), 1)
        p = self.pane(names=["x", "y"], extra=extra)
        self.status(p, "1/3 ")
        p.keys("Space")
        wait_for(lambda: os.path.exists(self.sel) and os.path.getsize(self.sel) > 0)
        open(self.sel, "wb").close()               # another zaq cleared it
        before = self.snapshot()
        p.keys("x")
        p.wait_text("'c'urrent / 's'el?")
        p.keys("s")
        p.wait_text("0 selected")
        self.assertTrue(os.path.exists(os.path.join(self.src, "sh")))
        self.assertEqual(self.ignore_config(before), self.ignore_config(self.snapshot()))

    def test_selection_written_by_another_instance(self):
        p = self.pane(names=["x", "y"], env={"VISUAL": "true"})
        self.status(p, "1/2 ")
        with open(self.sel, "wb") as f:
            f.write(("%s/x\0%s/y" % (self.src, self.src)).encode())
        p.keys("b", "d")
        self.status(p, "0/0")
        p.keys("x")
        p.wait_text("rm -rf 2 file(s)? [Esc cancels]")
        p.keys("Escape")
        p.keys("w")
        p.wait_text("'c'p / 'm'v as?")
        p.keys("c")                                 # the editor leaves the names: copies here
        self.status(p, "1/2 ")
        self.assertEqual(sorted(os.listdir(self.dest)), ["x", "y"])

    def test_new_entries_and_links(self):
        p = self.pane(names=["target"])
        self.status(p, "1/1 ")
        for kind, answer in (("f", "new file"), ("d", "a dir/deeper")):
            p.keys("n")
            p.wait_text("'f'ile / 'd'ir / 's'ym / 'h'ard?")
            p.keys(kind)
            p.wait(lambda s: s[-1].startswith("[path/]name:"))
            p.literal(answer)
            p.keys("Enter")
            wait_for(lambda: os.path.lexists(os.path.join(self.src, answer)))
        self.assertTrue(os.path.isfile(os.path.join(self.src, "new file")))
        self.assertTrue(os.path.isdir(os.path.join(self.src, "a dir/deeper")))
        p.keys("G")                                 # target
        self.status(p, "3/3 ")
        for kind, prefix in (("s", "sym-"), ("h", "hard-")):
            p.keys("n", kind)
            p.wait(lambda s: s[-1].startswith("link prefix"))
            p.literal(prefix)
            p.keys("Enter")
            wait_for(lambda: os.path.lexists(os.path.join(self.src, prefix + "target")))
            self.status(p, "")
        self.assertEqual(os.readlink(os.path.join(self.src, "sym-target")),
                         os.path.join(self.src, "target"))
        self.assertEqual(os.stat(os.path.join(self.src, "hard-target")).st_ino,
                         os.stat(os.path.join(self.src, "target")).st_ino)
        p.keys("n", "s")
        p.wait(lambda s: s[-1].startswith("link prefix"))
        p.literal("@")
        p.keys("Enter")
        p.wait_text("File exists")

    def test_rename_and_duplicate(self):
        p = self.pane(names=["old"])
        self.status(p, "1/1 ")
        p.keys("C-r")
        p.wait(lambda s: s[-1].startswith("old"))
        p.keys("C-u")
        p.tmux("send-keys", "-l", "--", "-new name")
        p.keys("Enter")
        wait_for(lambda: os.path.exists(os.path.join(self.src, "-new name")))
        self.assertFalse(os.path.exists(os.path.join(self.src, "old")))
        p.keys("C-r")
        p.wait(lambda s: s[-1].startswith("-new name"))
        p.keys("Enter")                             # unchanged: the duplicate prompt
        p.wait(lambda s: s[-1].startswith("copy [path/]name: -new name"))
        p.keys("C-u")
        p.tmux("send-keys", "-l", "--", "--help")
        p.keys("Enter")
        wait_for(lambda: os.path.exists(os.path.join(self.src, "--help")))
        self.assertEqual(open(os.path.join(self.src, "--help")).read(),
                         open(os.path.join(self.src, "-new name")).read())

    def test_exec_toggle(self):
        def extra(home):
            put(os.path.join(home, "src", "secret"), 1, 0o600)
            os.symlink("secret", os.path.join(home, "src", "link"))
        p = self.pane(names=["plain"], extra=extra)
        plain = os.path.join(self.src, "plain")
        os.chmod(plain, 0o644)
        self.status(p, "1/3 ")                      # link, plain, secret
        p.keys("j", "*")
        wait_for(lambda: stat.S_IMODE(os.stat(plain).st_mode) == 0o755)
        p.keys("*")
        wait_for(lambda: stat.S_IMODE(os.stat(plain).st_mode) == 0o644)
        p.keys("k", "*")
        wait_for(lambda: stat.S_IMODE(os.stat(os.path.join(self.src, "secret")).st_mode) == 0o711)

    def test_batch_rename(self):
        def extra(home):
            with open(os.path.join(home, "ren.py"), "w") as f:
                f.write("import sys\nf = sys.argv[1]\nl = open(f).read().split('\\n')\n"
                        "l = [x + '.renamed' if x.startswith('-') or ' ' in x else x for x in l]\n"
                        "open(f, 'w').write('\\n'.join(l))\n")
            with open(os.path.join(home, "ren.sh"), "w") as f:
                f.write('#!/bin/sh\nexec python3 "$HOME/ren.py" "$1"\n')
            os.chmod(os.path.join(home, "ren.sh"), 0o755)
        p = self.pane(extra=extra, pre='VISUAL="$HOME/ren.sh"')
        before = self.ignore_config(self.snapshot())
        self.status(p, "1/%d " % len(HOSTILE))
        p.keys("r")
        wait_for(lambda: os.path.exists(os.path.join(self.src, "a b.renamed")))
        wait_for(lambda: os.path.exists(os.path.join(self.src, "--help.renamed")))
        after = self.ignore_config(self.snapshot())
        added, removed, modified = self.changed(before, after)
        renamed = [n for n in HOSTILE if n.startswith("-") or " " in n]
        self.assertEqual(sorted(removed), sorted(os.path.join("src", n) for n in renamed))
        self.assertEqual(sorted(added), sorted(os.path.join("src", n + ".renamed") for n in renamed))
        self.assert_no_mark()

    def test_a_name_with_a_newline_touches_nothing(self):
        p = self.pane(names=["one", "new\nline"], env={"VISUAL": "true"})
        before = self.ignore_config(self.snapshot())
        self.status(p, "1/2 ")
        p.keys("r")
        p.wait_text("failed!")
        p.keys("a", "w")
        p.wait_text("'c'p / 'm'v as?")
        p.keys("c")
        p.wait_text("failed!")
        self.assertEqual(before, self.ignore_config(self.snapshot()))

    def test_selection_sync_and_notification_with_x(self):
        def extra(home):
            plugins = os.path.join(home, ".config", "zaq", "plugins")
            os.makedirs(plugins)
            for hook in (".cbcp", ".ntfy"):
                with open(os.path.join(plugins, hook), "w") as f:
                    f.write('#!/bin/sh\necho run >> "$HOME/%s.log"\n' % hook[1:])
                os.chmod(os.path.join(plugins, hook), 0o755)
        p = self.pane(names=["x", "y"], extra=extra, args="-x")
        self.status(p, "1/2 ")
        p.keys("Space", "Space")
        cbcp = os.path.join(self.home, "cbcp.log")
        wait_for(lambda: os.path.exists(cbcp) and open(cbcp).read() == "run\nrun\n")
        p.keys("b", "d")
        self.status(p, "0/0")
        p.keys("p")
        ntfy = os.path.join(self.home, "ntfy.log")
        wait_for(lambda: os.path.exists(ntfy) and open(ntfy).read() == "run\n")
        self.status(p, "1/2 ")

    def test_range_selection(self):
        def extra(home):
            os.mkdir(os.path.join(home, "src", "sub"))
            put(os.path.join(home, "src", "sub", "in"), 1)
        p = self.pane(names=["f%d" % i for i in range(6)], extra=extra)
        self.status(p, "1/7 ")                      # sub/, f0 .. f5
        p.keys("j", "m", "j", "j", "m")
        self.status(p, "4/7  +3 ")
        want = "\0".join(os.path.join(self.src, "f%d" % i) for i in range(3)).encode()
        wait_for(lambda: open(self.sel, "rb").read() == want)
        p.keys("m", "m")                            # twice on one entry: all cleared
        self.status(p, "4/7 ")
        wait_for(lambda: open(self.sel, "rb").read() == b"")
        p.keys("g", "Enter")
        p.wait(lambda s: s[0].endswith("/src/sub"))
        p.keys("m", "h")
        p.wait(lambda s: s[0].endswith("/src"))
        p.keys("m")
        p.wait_text("dir changed, range sel off")

    def test_deleting_a_directory_with_selected_files_clears_the_selection(self):
        def extra(home):
            os.mkdir(os.path.join(home, "src", "box"))
            put(os.path.join(home, "src", "box", "in"), 1)
        p = self.pane(names=["x"], extra=extra)
        self.status(p, "1/2 ")
        p.keys("Enter")
        p.wait(lambda s: s[0].endswith("/src/box"))
        p.keys("Space", "h")
        self.status(p, "1/2  +1 ")
        p.keys("x")
        p.wait_text("'c'urrent / 's'el?")
        p.keys("c")
        p.wait_text("rm -rf current file?")
        p.keys("y")
        wait_for(lambda: not os.path.exists(os.path.join(self.src, "box")))
        self.status(p, "1/1 ")
        self.assertEqual(open(self.sel, "rb").read(), b"")

    def test_processing_at_2000_entries(self):
        def extra(home):
            for i in range(2000):
                open(os.path.join(home, "src", "n%04d" % i), "w").close()
        p = self.pane(names=["x"], extra=extra, rows=12)
        self.status(p, "1/2001 ", timeout=10)
        # The message is gone at once: it is looked for in what zaq wrote.
        log = os.path.join(self.home, "out.log")
        p.tmux("pipe-pane", "-o", "cat >> " + shlex.quote(log))
        p.keys("Space", "a")
        self.status(p, "2/2001  +2001 ", timeout=10)
        wait_for(lambda: b"processing..." in open(log, "rb").read())

    def test_r_uses_cpg_and_mvg(self):
        def extra(home):
            bindir = os.path.join(home, "bin")
            os.mkdir(bindir)
            for name in ("cpg", "mvg"):
                with open(os.path.join(bindir, name), "w") as f:
                    f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "$HOME/%s.args"\n' % name)
                os.chmod(os.path.join(bindir, name), 0o755)
        p = self.pane(names=["x"], extra=extra, args="-r", pre='PATH="$HOME/bin:$PATH"')
        p.wait(lambda s: s[-1].startswith("1/1 "))
        p.keys("Space", "p")
        args = os.path.join(self.home, "cpg.args")
        wait_for(lambda: os.path.exists(args))
        self.assertEqual(open(args).read().split("\n")[:3], ["-giRp", os.path.join(self.src, "x"), "."])


class AsOrdinaryUser(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0 or subprocess.run(["id", "korel-test"],
                                               capture_output=True).returncode:
            self.skipTest("needs root and the user korel-test")

    def test_copy_into_an_unwritable_directory_fails_and_keeps_the_selection(self):
        def prepare(home):
            os.chmod(home, 0o755)
            for d in ("user", "src", "locked"):
                os.mkdir(os.path.join(home, d))
            put(os.path.join(home, "src", "f"), 1)
            subprocess.run(["chown", "-R", "korel-test:korel-test", os.path.join(home, "user"),
                            os.path.join(home, "src")], check=True)
            os.chmod(os.path.join(home, "locked"), 0o755)
            return {}
        p = Pane("unwritable", "setpriv --reuid=korel-test --regid=korel-test --clear-groups "
                 "env HOME=$HOME/user ZAQ_BMS=l:$HOME/locked %s $HOME/src" % ZAQ, cols=60,
                 prepare=prepare)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/1 "))
        p.keys("Space", "b", "l")
        p.wait(lambda s: s[0].endswith("/locked"))
        p.keys("p")
        p.wait_pause()
        p.keys("Enter")
        p.wait_text("failed!")
        sel = os.path.join(p.dir, "user", ".config", "zaq", ".selection")
        self.assertEqual(open(sel, "rb").read(), os.path.join(p.dir, "src", "f").encode())

    def test_delete_in_a_sticky_directory_fails_visibly(self):
        def prepare(home):
            os.chmod(home, 0o755)
            os.mkdir(os.path.join(home, "user"))
            sticky = os.path.join(home, "sticky")
            os.mkdir(sticky)
            os.chmod(sticky, 0o1777)
            put(os.path.join(sticky, "roots"), 1)
            subprocess.run(["chown", "-R", "korel-test:korel-test", os.path.join(home, "user")],
                           check=True)
            return {}
        p = Pane("sticky", "setpriv --reuid=korel-test --regid=korel-test --clear-groups "
                 "env HOME=$HOME/user %s $HOME/sticky" % ZAQ, cols=60, prepare=prepare)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/1 "))
        p.keys("x")
        p.wait_text("rm -rf current file?")
        p.keys("y")
        p.wait_text("cannot remove")
        p.keys("Enter")
        self.assertTrue(os.path.exists(os.path.join(p.dir, "sticky", "roots")))


if __name__ == "__main__":
    unittest.main()
