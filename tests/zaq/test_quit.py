"""Quitting as shell wrappers and scripts meet it: statuses, ".lastd", the pick; the help
page; the shell, launcher, lock and export keys."""
import os
import shutil
import subprocess
import time
import unittest

from fixtures import put, size_text, wait_file, wait_for
from tmuxdrive import Pane, ZAQ


def tree(home):
    t = os.path.join(home, "t")
    os.makedirs(t)
    put(os.path.join(t, "a"))
    put(os.path.join(t, "b"))
    return {}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def stub(home, name, body):
    path = os.path.join(home, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return path


class Quitting(unittest.TestCase):
    def test_quit_table(self):
        # key, second context open, ZAQ_TMPFILE, -Q, pick mode -> status, .lastd, stdout
        cases = [
            ("q", False, False, False, False, 0, False, b""),
            ("q", False, True, False, False, 0, True, b""),
            ("q", True, False, False, False, None, False, b""),    # closes one context
            ("C-q", False, False, False, False, 0, False, b""),
            ("C-q", False, True, False, False, 0, True, b""),
            ("C-q", True, False, False, False, 0, False, b""),      # confirmed with y
            ("C-q", True, False, True, False, 0, False, b""),       # -Q: no question
            ("C-g", False, False, False, False, 0, True, b""),
            ("C-g", False, False, False, True, 0, True, b""),      # pick dropped
            ("Q", False, False, False, False, 1, False, b""),       # nothing selected
            ("Q", False, True, False, True, 1, True, b"{t}/a"),     # already picking
        ]
        for key, two, tmpfile, no_confirm, pick, status, lastd, out in cases:
            with self.subTest(key=key, two=two, tmpfile=tmpfile, no_confirm=no_confirm, pick=pick):
                args = ("-Q " if no_confirm else "") + ("-p - " if pick else "")
                env = "ZAQ_TMPFILE=1 " if tmpfile else ""
                # Outside pick mode zaq draws on standard output: only a pick is caught.
                out_to = "> $HOME/out" if pick else ""
                p = Pane("quit", "%s%s %s$HOME/t %s" % (env, ZAQ, args, out_to), prepare=tree)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                if pick:
                    p.keys("Space")
                    p.wait(lambda s: "+1" in s[-1])
                if two:
                    p.keys("2")
                    p.wait(lambda s: s[-1].startswith("1/2 ") and "2" in s[0])
                p.keys(key)
                if two and key != "q" and not no_confirm:
                    p.wait_text("Quit all contexts?")
                    p.keys("y")
                if status is None:
                    p.wait(lambda s: s[-1].startswith("1/2 "))
                    p.keys("q")
                    status = 0
                self.assertEqual(p.status(), status)
                lastd_file = os.path.join(p.dir, ".config", "zaq", ".lastd")
                self.assertEqual(os.path.exists(lastd_file), lastd)
                if lastd:
                    self.assertEqual(read(lastd_file), b"cd '" + os.path.join(p.dir, "t").encode() + b"'")
                t = os.path.join(p.dir, "t").encode()
                if pick:
                    self.assertEqual(read(os.path.join(p.dir, "out")), out.replace(b"{t}", t))
                p.close()

    def test_confirmation_other_keys_redraw(self):
        p = Pane("quitno", "%s $HOME/t" % ZAQ, prepare=tree)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("2")
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("C-q")
        p.wait_text("Quit all contexts?")
        p.keys("n")
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("C-q")
        p.wait_text("Quit all contexts?")
        p.keys("C-d")
        self.assertEqual(p.status(), 0)

    def test_q_with_a_selection_prints_it(self):
        p = Pane("quitQ", "%s $HOME/t" % ZAQ, prepare=tree)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("Space", "Space")
        p.wait(lambda s: "+2" in s[-1])
        p.keys("Q")
        self.assertEqual(p.status(), 0)
        # Printed on the terminal once the screen is closed.
        t = os.path.join(p.dir, "t")
        lines = p.wait_text("%s/b" % t)
        self.assertIn("%s/a" % t, lines)
        # The selection file is left for the caller.
        self.assertTrue(os.path.exists(os.path.join(p.dir, ".config", "zaq", ".selection")))

    def test_pick_file(self):
        for key, want in (("C-g", None), ("C-q", "{t}/a\n{t}/b")):
            with self.subTest(key=key):
                p = Pane("quitpick", "%s -p $HOME/pick $HOME/t" % ZAQ, prepare=tree)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                p.keys("Space")
                p.wait(lambda s: "+1" in s[-1])
                p.keys("j")
                p.wait(lambda s: s[-1].startswith("2/2 "))
                p.keys("Space")
                p.wait(lambda s: "+2" in s[-1])
                p.keys(key)
                self.assertEqual(p.status(), 0)
                pick = os.path.join(p.dir, "pick")
                if want is None:
                    self.assertFalse(os.path.exists(pick))
                else:
                    t = os.path.join(p.dir, "t")
                    self.assertEqual(read(pick), want.format(t=t).encode())
                p.close()

    def test_session_saved_with_persistent_session(self):
        # A start path would drop the session: zaq starts in its directory instead.
        p = Pane("quitS", "cd $HOME/t && %s -S" % ZAQ, prepare=tree)
        self.addCleanup(p.close)
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("C-q")
        self.assertEqual(p.status(), 0)
        self.assertTrue(os.path.exists(os.path.join(p.dir, ".config", "zaq", "sessions", "@")))

    def test_lastd_is_safe_to_source(self):
        names = ["it's", "$(touch X)", "`touch X`", "$HOME", "new\nline"]
        shells = [s for s in ("sh", "dash", "bash") if shutil.which(s)]

        def prepare(home):
            for n in names:
                os.makedirs(os.path.join(home, "d", n))
            return {}
        for name in names:
            with self.subTest(name=name):
                p = Pane("lastd", "cd \"$HOME/d\" && %s . " % ZAQ, prepare=prepare)
                p.wait(lambda s: s[-1].startswith("1/"))
                # Down to the directory of that name, in the sorted listing.
                target = os.path.join(p.dir, "d", name)
                p.keys("G")
                shown = sorted(names)
                for _ in range(len(shown) - 1 - shown.index(name)):
                    p.keys("k")
                p.wait(lambda s: s[-1].startswith("%d/" % (shown.index(name) + 1)))
                p.keys("l")
                p.wait(lambda s: s[-1].startswith("0/0"))
                p.keys("C-g")
                self.assertEqual(p.status(), 0)
                lastd = os.path.join(p.dir, ".config", "zaq", ".lastd")
                for sh in shells:
                    r = subprocess.run([sh, "-c", '. "$1"; pwd', sh, lastd], capture_output=True,
                                       cwd=p.dir, env={"HOME": p.dir, "PATH": os.environ["PATH"]})
                    self.assertEqual(r.stdout.decode()[:-1], target, sh)
                for root, dirs, files in os.walk(p.dir):
                    self.assertNotIn("X", files + dirs, root)
                p.close()


class Keys(unittest.TestCase):
    def test_help_page(self):
        def prepare(home):
            tree(home)
            stub(home, "pager", 'echo "$1" > "$HOME/name"; cp "$1" "$HOME/page"\n')
            return {}
        cases = [({}, False), ({"ZAQ_HELP": "echo from-help", "ZAQ_BMS": "h:/tmp",
                                "ZAQ_PLUG": "x:thing", "ZAQ_TRASH": "1"}, True)]
        for env, extra in cases:
            with self.subTest(extra=extra):
                env = dict(env, PAGER="$HOME/pager")
                exports = " ".join('%s="%s"' % kv for kv in env.items())
                p = Pane("help", "%s %s $HOME/t" % (exports, ZAQ), prepare=prepare)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                p.keys("?")
                page = os.path.join(p.dir, "page")
                wait_file(page)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                text = read(page).decode()
                lines = text.split("\n")
                if extra:
                    self.assertEqual(lines[0], "from-help")
                    lines = lines[1:]
                self.assertEqual(lines[:37], HELP)
                vfs = os.statvfs(os.path.join(p.dir, "t"))
                self.assertEqual(lines[37], "")
                self.assertRegex(lines[38], r"^VOLUME: \S+ of \S+ free$")
                # The free space moves while others write; the size does not.
                self.assertTrue(lines[38].endswith(" of %s free" % size_text(vfs.f_blocks * vfs.f_frsize)))
                shown = lines[38].split()[1]
                self.assertEqual(shown[-1], size_text(vfs.f_bavail * vfs.f_frsize)[-1])
                self.assertAlmostEqual(float(shown[:-1]), float(size_text(vfs.f_bavail * vfs.f_frsize)[:-1]),
                                       delta=0.5)
                self.assertEqual("BOOKMARKS\n h: /tmp\n" in text, extra)
                self.assertEqual("PLUGIN KEYS\n x: thing\n" in text, extra)
                self.assertEqual("ZAQ_TRASH: 1\n" in text, extra)
                self.assertNotIn("ZAQ_OPENER", text)
                self.assertIn("SELECTION FILE: %s/.config/zaq/.selection\n" % p.dir, text)
                # The page's temporary file is gone once the pager has shown it.
                name = read(os.path.join(p.dir, "name")).decode().strip()
                self.assertTrue(name.startswith("/tmp/.zaq"), name)
                wait_for(lambda: not os.path.exists(name))
                p.close()

    def test_shell_sets_the_level(self):
        def prepare(home):
            tree(home)
            stub(home, "shell", '[ "$1" = -c ] && exec sh "$@"\necho "$ZAQLVL $zaq" >> "$HOME/levels"\n')
            return {}
        for level, want in ((None, "1 a"), ("2", "3 a")):
            with self.subTest(level=level):
                env = "SHELL=$HOME/shell " + ("ZAQLVL=%s " % level if level else "")
                p = Pane("shell", "%s%s $HOME/t" % (env, ZAQ), prepare=prepare)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                p.keys("!")
                levels = os.path.join(p.dir, "levels")
                wait_file(levels)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                self.assertEqual(read(levels).decode(), want + "\n")
                # A typed command afterwards sees the level back where it was.
                p.keys("]")
                p.wait_text(">>>")
                p.literal('echo "[$ZAQLVL]" > $HOME/after')
                p.keys("Enter")
                p.wait_pause()
                p.keys("Enter")
                p.wait_text(">>>")
                p.keys("Enter")
                self.assertEqual(read(os.path.join(p.dir, "after")).decode(),
                                 "[%s]\n" % (level or "0"))
                p.close()

    def test_lock_key_and_idle_lock(self):
        def prepare(home):
            tree(home)
            stub(home, "locker", 'echo locked >> "$HOME/locks"\n')
            return {}
        for args, key in (("", "0"), ("-t 2", None)):
            with self.subTest(args=args):
                p = Pane("lock", "ZAQ_LOCKER=$HOME/locker %s %s $HOME/t" % (ZAQ, args),
                         prepare=prepare)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                if key:
                    p.keys(key)
                locks = os.path.join(p.dir, "locks")
                wait_file(locks, timeout=8)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                self.assertEqual(read(locks), b"locked\n")
                p.close()

    def test_launcher(self):
        def prepare(home, with_fzf):
            tree(home)
            bin_dir = os.path.join(home, "bin")
            os.makedirs(bin_dir)
            if with_fzf:
                stub(bin_dir, "fzf", "true\n")
            plugins = os.path.join(home, ".config", "zaq", "plugins")
            os.makedirs(plugins)
            stub(plugins, "launch", 'echo "launch $1" > "$HOME/launched"\n')
            stub(home, "app", 'echo app > "$HOME/launched"\n')
            return {}
        for with_fzf, want in ((True, b"launch 0\n"), (False, b"app\n")):
            with self.subTest(with_fzf=with_fzf):
                # Only the stubs' directory and the system's own are searched.
                p = Pane("launch", 'PATH="$HOME/bin:/usr/bin:/bin" %s $HOME/t' % ZAQ,
                         prepare=lambda h: prepare(h, with_fzf))
                p.wait(lambda s: s[-1].startswith("1/2 "))
                p.keys("=")
                if not with_fzf:
                    p.wait_text("app name:")
                    p.literal(os.path.join(p.dir, "app"))
                    p.keys("Enter")
                launched = os.path.join(p.dir, "launched")
                wait_file(launched)
                time.sleep(0.1)
                self.assertEqual(read(launched), want)
                p.close()

    def test_export_list(self):
        def prepare(home):
            tree(home)
            stub(home, "editor", 'cp "$1" "$HOME/exported"; echo "$1" > "$HOME/name"\n')
            return {}
        for answer, kept in (("y", False), ("n", True)):
            with self.subTest(answer=answer):
                p = Pane("export", "VISUAL=$HOME/editor %s $HOME/t" % ZAQ, prepare=prepare)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                p.keys(">")
                p.wait_text("remove tmp file?")
                self.assertEqual(read(os.path.join(p.dir, "exported")), b"a\nb")
                p.keys(answer)
                p.wait(lambda s: s[-1].startswith("1/2 "))
                name = read(os.path.join(p.dir, "name")).decode().strip()
                self.assertEqual(os.path.exists(name), kept)
                if kept:
                    os.unlink(name)
                p.close()


# The page's 37 lines: indent digit and text; each %-Nc takes N blanks.
HELP_TABLE = [
    ("0", ""), ("1", "NAVIGATION"), ("9", "Up k  Up%-16cPgUp ^U  Page up"),
    ("9", "Dn j  Down%-14cPgDn ^D  Page down"), ("9", "Lt h  Parent%-12c~ ` @ -  ~, /, start, prev"),
    ("5", "Ret Rt l  Open%-20c'  First file/match"), ("9", "g ^A  Top%-21c.  Toggle hidden"),
    ("9", "G ^E  End%-21c+  Toggle auto-advance"), ("c", ",  Mark CWD%-13cb ^/  Select bookmark"),
    ("a", "1-4  Context%-11c(Sh)Tab  Cycle/new context"), ("6", "2Esc ^Q  Quit%-20cq  Quit context"),
    ("b", "^G  QuitCD%-18cQ  Pick/err, quit"), ("0", ""), ("1", "FILTER & PROMPT"),
    ("c", "/  Filter%-17c^N  Toggle type-to-nav"), ("a", "Esc  Exit prompt%-12c^L  Toggle last filter"),
    ("d", "%-20cAlt+Esc  Unfilter, quit context"), ("0", ""), ("1", "FILES"),
    ("9", "o ^O  Open with%-15cn  Create new/link"), ("9", "f ^F  File stats%-14cd  Detail mode toggle"),
    ("b", "^R  Rename/dup%-14cr  Batch rename"), ("c", "z  Archive%-17ce  Edit file"),
    ("c", "*  Toggle exe%-14c>  Export list"), ("5", "Space ^J  (Un)select%-12cm-m  Select range/clear"),
    ("c", "a  Select all%-14cA  Invert sel"), ("9", "p ^P  Copy here%-12cw ^W  Cp/mv sel as"),
    ("9", "v ^V  Move here%-15cE  Edit sel list"), ("9", "x ^X  Delete%-16cEsc  Send to FIFO"),
    ("0", ""), ("1", "MISC"), ("8", "Alt ;  Select plugin%-11c=  Launch app"),
    ("9", "! ^]  Shell%-19c]  Cmd prompt"), ("c", "c  Connect remote%-10cu  Unmount remote/archive"),
    ("9", "t ^T  Sort toggles%-12cs  Manage session"), ("c", "T  Set time type%-11c0  Lock"),
    ("b", "^L  Redraw%-18c?  Help, conf"),
]


def help_line(digit, text):
    import re
    text = re.sub(r"%-(\d+)c", lambda m: " " * int(m.group(1)), text)
    return " " * max(1, int(digit, 16)) + text


HELP = [help_line(d, t) for d, t in HELP_TABLE]
assert len(HELP) == 37


if __name__ == "__main__":
    unittest.main()
