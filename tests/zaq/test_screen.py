"""The screen as tmux shows it: layout, status line, detail view, names, resizing."""
import os
import shutil
import socket
import stat
import tempfile
import time
import unittest

from fixtures import numbered_tree, put, small_tree, STAMP
from tmuxdrive import Pane, ZAQ

BLANK = ""


def expect_screen(test, lines, want):
    test.assertEqual(lines, want, "\n" + "\n".join(lines))


class Layout(unittest.TestCase):
    def pane(self, args="", cols=40, rows=12, env=None, prepare=small_tree, name="layout"):
        p = Pane(name, "%s %s {tree}" % (ZAQ, args), cols=cols, rows=rows, env=env,
                 prepare=lambda home: {"tree": prepare(home)})
        self.addCleanup(p.close)
        return p

    def test_full_screen(self):
        p = self.pane()
        p.wait_text("1/5")
        expect_screen(self, p.settle(), [
            "1 2 3 4 ~/tree",
            BLANK,
            " adir/",
            " b.txt",
            " c*",
            " d.tar.gz",
            " e@",
            BLANK, BLANK, BLANK, BLANK,
            p.screen()[11],
        ])
        self.assertRegex(p.screen()[11], r"^1/5 2024-01-02 03:04 drwxr-xr-x [0-9.]+[BK]$")

    def test_status_lines(self):
        p = self.pane(cols=60)
        p.wait_text("1/5")
        want = [
            "2/5 2024-01-02 03:04 -rw-r--r-- 10B .txt",
            "3/5 2024-01-02 03:04 -rwxr-xr-x 0B",
            "4/5 2024-01-02 03:04 -rw-r--r-- 3B .gz",
            "5/5 2024-01-02 03:04 lrw-r--r-- 5B ->b.txt",
        ]
        for line in want:
            p.keys("j")
            p.wait(lambda s: s[11] == line)

    def test_status_line_fills_the_width(self):
        # Every character that fits is drawn, up to the last cell of the screen;
        # a longer line is cut at the edge without scrolling the screen.
        def prepare(home):
            tree = os.path.join(home, "five")
            os.mkdir(tree)
            put(os.path.join(tree, "f"), 5)
            os.symlink("t" * 100, os.path.join(tree, "g"))
            return tree
        line = "1/2 2024-01-02 03:04 -rw-r--r-- 5B"
        for cols in (33, 34, 35, 36, 40, 80):
            with self.subTest(cols=cols):
                p = self.pane("-d", cols=cols, prepare=prepare, name="width")
                lines = p.wait(lambda s: s[11].startswith("1/2 "))
                self.assertEqual(lines[11], line[:cols])
                p.keys("j")
                lines = p.wait(lambda s: s[11].startswith("2/2 "))
                self.assertEqual(len(lines), 12)
                full = "2/2 %s lrwxrwxrwx 100B ->%s" % (lines[11][4:20], "t" * 100)
                self.assertEqual(lines[11], full[:cols])
                self.assertEqual(lines[10], BLANK)
                self.assertTrue(lines[0].startswith("1 2 3 4 "), lines[0])
                p.close()

    def test_hidden_sort_letters_and_hard_links(self):
        def prepare(home):
            tree = small_tree(home)
            put(os.path.join(tree, ".dot"), 2)
            os.link(os.path.join(tree, "b.txt"), os.path.join(tree, "hard.txt"))
            return tree
        p = self.pane("-H", prepare=prepare, cols=60)
        p.wait_text("1/7")
        self.assertEqual(p.screen()[3], " .dot")
        ino = os.stat(os.path.join(p.dir, "tree", "b.txt")).st_ino
        p.keys("j", "j")
        p.wait(lambda s: s[11] == "3/7 H 2024-01-02 03:04 -rw-r--r-- 10B .txt 2-%d" % ino)

    def test_hovered_line_and_colours(self):
        p = self.pane()
        p.wait_text("1/5")
        styled = p.styled()
        # The hovered directory: bold, reversed, in the directory colour (0x27).
        self.assertRegex(styled[2], r"\x1b\[[0-9;]*1[;m].*adir")
        self.assertIn("7", styled[2].split("adir")[0])
        self.assertIn("38;5;39", styled[2])
        p.keys("j")
        p.wait_text("2/5")
        styled = p.settle() and p.styled()
        self.assertNotIn("\x1b[7m", styled[2].split("adir")[0].replace("\x1b[1m", ""))

    def test_colour_and_suffix_of_each_kind(self):
        # The default ZAQ_FCOLORS, pair by pair: block c1, character e2,
        # directory 27, executable 2e, regular 00 (none), hard link 60, link 33,
        # orphan c6, FIFO d6, socket ab, empty or other c4.
        def prepare(home):
            tree = os.path.join(home, "kinds")
            os.mkdir(tree)
            os.mkdir(os.path.join(tree, "adir"))
            put(os.path.join(tree, "exec"), 3, 0o755)
            put(os.path.join(tree, "empty"), 0, 0o755)
            put(os.path.join(tree, "plain"), 3)
            put(os.path.join(tree, "hard"), 3)
            os.link(os.path.join(tree, "hard"), os.path.join(tree, "hard2"))
            os.symlink("plain", os.path.join(tree, "link"))
            os.symlink("adir", os.path.join(tree, "dlink"))
            os.symlink("nowhere", os.path.join(tree, "broken"))
            os.mkfifo(os.path.join(tree, "fifo"))
            sock = socket.socket(socket.AF_UNIX)
            sock.bind(os.path.join(tree, "sock"))
            sock.close()
            try:
                os.mknod(os.path.join(tree, "chr"), stat.S_IFCHR | 0o644, os.makedev(1, 3))
                os.mknod(os.path.join(tree, "blk"), stat.S_IFBLK | 0o644, os.makedev(7, 0))
            except OSError:
                pass
            return tree
        kinds = [   # name, colour, suffix, bold
            ("adir", 39, "/", True), ("dlink", 51, "/", True), ("blk", 193, "", False),
            ("broken", 198, "@", False), ("chr", 226, "", False), ("empty", 196, "*", False),
            ("exec", 46, "*", False), ("fifo", 214, "|", False), ("hard", 96, "", False),
            ("hard2", 96, "", False), ("link", 51, "@", False), ("plain", None, "", False),
            ("sock", 171, "=", False),
        ]
        p = self.pane(rows=20, prepare=prepare)
        p.wait(lambda s: s[-1].startswith("1/"))
        plain, styled = p.settle(), p.styled()
        for name, colour, suffix, bold in kinds:
            rows = [i for i, l in enumerate(plain) if l == " " + name + suffix]
            if not rows and name in ("blk", "chr"):
                continue                    # no device nodes here
            with self.subTest(name=name):
                self.assertEqual(len(rows), 1, plain)
                line = styled[rows[0]]
                before = line.split(name)[0]
                if colour is None:
                    self.assertNotIn("38;5", before)
                else:
                    self.assertTrue(before.endswith("\x1b[38;5;%dm" % colour), repr(line))
                self.assertEqual(bold, "\x1b[1m" in before or "\x1b[1;7m" in before, repr(line))
        # With -D directories take the context colour, 4 by default.
        p = self.pane("-D", prepare=lambda home: small_tree(home), name="ctxdir")
        p.wait_text("1/5")
        self.assertIn("\x1b[34madir", p.styled()[2])

    def test_eight_colour_scheme(self):
        # -C: no file-kind pairs; the directories on top carry the context
        # colour and bold, which the first other entry switches off; links are dim.
        p = self.pane("-C")
        p.wait_text("1/5")
        p.settle()
        styled = p.styled()
        self.assertRegex(styled[2].split("adir")[0], r"\x1b\[[0-9;]*1[;m].*\x1b\[34m")
        for row, name in ((3, "b.txt"), (4, "c"), (5, "d.tar.gz"), (6, "e")):
            before = styled[row].split(name)[0]
            self.assertNotIn("34m", before, repr(styled[row]))
            self.assertNotIn("38;5", before, repr(styled[row]))
        self.assertTrue(styled[6].split("e")[0].endswith("\x1b[2m"), repr(styled[6]))

    def test_disk_usage_status_line(self):
        # -T a and -T d: the usage order's own status line, in bytes or blocks,
        # with the hovered entry's usage as a plain number and its extension.
        # The subdirectory is summed too: five files in all.
        for key, line in (("a", r"au:[0-9.]+[BKMGTPE] free:[0-9.]+[BKMGTPE] files:5 10B \.txt$"),
                          ("d", r"du:[0-9.]+[BKMGTPE] free:[0-9.]+[BKMGTPE] files:\d+ \d+B( \.gz| \.txt)?$")):
            with self.subTest(key=key):
                p = self.pane("-T " + key, cols=70, name="du" + key)
                p.wait_text("adir/")
                p.keys("j")
                if key == "d":
                    p.keys("j")
                lines = p.wait(lambda s: s[-1].startswith("%d/5 " % (2 if key == "a" else 3)))
                self.assertRegex(lines[-1], r"^\d/5 " + line)
                self.assertTrue(lines[2].startswith(" 2024-01-02 03:04"))   # detail view

    def test_context_colour_texts(self):
        # The path is drawn in context 1's colour; NO_COLOR counts only while
        # ZAQ_COLORS is unset.
        cases = [
            ({"ZAQ_COLORS": "2"}, "\x1b[32m", True),
            ({"ZAQ_COLORS": "9"}, "\x1b[34m", True),          # not 0-7: colour 4
            ({"ZAQ_COLORS": "#0a0b;12"}, "\x1b[92m", True),   # 256 colours: hexadecimal 0a
            ({"ZAQ_COLORS": "#0a0b;12", "TERM": "screen"}, "\x1b[31m", False),   # 8: digit 1
            ({"ZAQ_COLORS": "", "NO_COLOR": "1"}, "\x1b[34m", True),
        ]
        for env, colour, kinds in cases:
            with self.subTest(env=env):
                p = self.pane(env=env, name="ctxcol")
                p.wait_text("1/5")
                p.settle()
                styled = p.styled()
                self.assertIn(colour + "~/tree", styled[0])
                self.assertEqual("38;5;39" in styled[2], kinds, repr(styled[2]))

    def test_no_color(self):
        p = self.pane(env={"NO_COLOR": "1"})
        p.wait_text("1/5")
        self.assertNotIn("38;5", "".join(p.styled()))

    def test_detail_view(self):
        p = self.pane("-d", cols=60)
        p.wait_text("1/5")
        lines = p.settle()
        self.assertEqual(lines[3], " 2024-01-02 03:04  644      10B  b.txt")
        self.assertEqual(lines[4], " 2024-01-02 03:04  755       0B  c*")
        self.assertEqual(lines[6], " 2024-01-02 03:04  644        @  e@")
        self.assertRegex(lines[2], r"^ 2024-01-02 03:04  755 +[0-9.]+[BK]  adir/$")

    def test_options_from_environment(self):
        def prepare(home):
            tree = small_tree(home)
            put(os.path.join(tree, ".dot"), 2)
            return tree
        # ZAQ_OPTS=Hd acts as -H -d; value letters there are skipped.
        p = self.pane(cols=60, env={"ZAQ_OPTS": "sHpd"}, prepare=prepare)
        p.wait_text("1/6")
        self.assertEqual(p.settle()[3], " 2024-01-02 03:04  644       2B  .dot")

    def test_detail_needs_more_than_35_columns(self):
        p = self.pane("-d", cols=36)
        p.wait_text("1/5")
        self.assertTrue(p.settle()[3].startswith(" 2024-01-02"))
        p.resize(35, 12)
        p.wait(lambda s: s[3] == " b.txt")

    def test_scroll_marks_and_long_listing(self):
        p = self.pane(prepare=lambda home: numbered_tree(home, 30))
        p.wait_text("1/30")
        lines = p.settle()
        self.assertEqual(lines[1], BLANK)
        self.assertEqual(lines[2:10], [" f%02d" % i for i in range(8)])
        self.assertEqual(lines[10], "v")
        p.keys("G")
        lines = p.wait(lambda s: s[11].startswith("30/30"))
        self.assertEqual(lines[1], "^")
        self.assertEqual(lines[2:10], [" f%02d" % i for i in range(22, 30)])
        self.assertEqual(lines[10], BLANK)

    def test_resize_follows(self):
        p = self.pane(prepare=lambda home: numbered_tree(home, 30), cols=80, rows=24)
        p.wait_text("1/30")
        self.assertEqual(p.settle()[2:22], [" f%02d" % i for i in range(20)])
        p.resize(40, 10)
        # Until zaq redraws, tmux may still show rows of the old screen.
        lines = p.wait(lambda s: len(s) == 10 and s[8] == "v" and s[9].startswith("1/30 ")
                       and s[2] == " f00")
        self.assertEqual(lines[2:8], [" f%02d" % i for i in range(6)])
        self.assertTrue(lines[9].startswith("1/30 "))
        p.resize(8, 10)
        p.wait(lambda s: s[9].startswith("too few") and not s[0])
        p.resize(50, 14)
        p.wait(lambda s: len(s) == 14 and s[13].startswith("1/30"))

    def test_tiny_sizes_survive(self):
        # Moving about in screens with no room for entries, or none for the
        # tabs, must neither crash nor leave anything behind once there is room.
        p = self.pane(prepare=lambda home: numbered_tree(home, 30), cols=40, rows=12)
        p.wait_text("1/30")
        for cols, rows in ((1, 1), (9, 3), (36, 5), (10, 1), (40, 2), (9, 4)):
            p.resize(cols, rows)
            for key in ("j", "G", "k", "NPage", "PPage", "C-d", "C-u"):
                p.keys(key)
            time.sleep(0.05)
        p.keys("g")
        p.resize(40, 12)
        lines = p.wait(lambda s: len(s) == 12 and s[11].startswith("1/30 "))
        self.assertEqual(lines[0], "1 2 3 4 ~/many")
        self.assertEqual(lines[1], BLANK)
        self.assertEqual([l.strip() for l in lines[2:10]], ["f%02d" % i for i in range(8)])
        self.assertEqual(lines[10], "v")
        self.assertFalse(os.path.exists(os.path.join(p.dir, "status")))

    def test_long_path_is_shortened(self):
        def prepare(home):
            deep = os.path.join(home, "alpha", "beta", "gamma", "delta", "a-rather-long-last-name")
            os.makedirs(deep)
            put(os.path.join(deep, "x"))
            return deep
        p = self.pane(cols=30, prepare=prepare)
        # "~" and one letter per directory, then the last component, cut to fit.
        p.wait(lambda s: s[0].startswith("1 2 3 4 ~/a/b/g/d/a-rat"))
        # 8 columns of tabs, 9 of "~/a/b/g/d", and the last component cut to 30 - 8 - 9.
        self.assertEqual(p.screen()[0], "1 2 3 4 ~/a/b/g/d/a-rather-lon")

    def test_path_is_cut_by_columns(self):
        # Bytes that are not text show as one "?" each and never spill into
        # row 1; multibyte paths are measured and cut in columns.
        cases = [
            (80, b"\xff\xfe" * 8 + b"\xc2\x9b\x1b]2;x", "~/" + "?" * 18 + "]2;x"),
            (30, b"\xff\xfe" * 8 + b"\xc2\x9b\x1b]2;x", "~/" + "?" * 18 + "]2"),
            (80, "\u0434\u043b\u0438\u043d\u043d\u043e\u0435-".encode() * 5,
             "~/" + "\u0434\u043b\u0438\u043d\u043d\u043e\u0435-" * 5),
            (30, "\u00e9t\u00e9/\u65e5\u672c/\u0434\u043b\u0438\u043d\u043d\u043e\u0435-\u0438\u043c\u044f".encode() * 2,
             # 11 columns of short components (two wide letters), then 30 - 8 - 11.
             "~/\u00e9/\u65e5/\u0434/\u65e5/\u0434\u043b\u0438\u043d\u043d\u043e\u0435-\u0438\u043c"),
        ]
        for cols, name, want in cases:
            with self.subTest(cols=cols, name=name):
                def prepare(home):
                    target = os.path.join(home.encode(), name)
                    os.makedirs(target)
                    put(os.path.join(target, b"f"))
                    link = os.path.join(home, "link")
                    os.symlink(target, link)
                    return link
                p = self.pane(cols=cols, prepare=prepare, name="pathcols")
                p.wait_text("1/1")
                lines = p.settle()
                self.assertEqual(lines[0], "1 2 3 4 " + want)
                self.assertEqual(lines[1], BLANK)
                self.assertEqual(lines[2], " f")

    def test_times_far_from_now(self):
        # Years before 0 keep their sign; a fifth year digit takes a column
        # from the name instead of wrapping the line into the next row.
        try:
            shm = tempfile.mkdtemp(prefix="zaq-test-", dir="/dev/shm")
        except OSError:
            self.skipTest("no /dev/shm")
        self.addCleanup(shutil.rmtree, shm)
        put(os.path.join(shm, "a" * 60), stamp=-70000000000)
        put(os.path.join(shm, "b" * 60), stamp=400000000000)
        put(os.path.join(shm, "c"))
        if os.stat(os.path.join(shm, "a" * 60)).st_mtime != -70000000000:
            self.skipTest("the file system cuts times")
        p = self.pane(args="-d", cols=50, rows=8, prepare=lambda home: shm)
        p.wait_text("1/3")
        lines = p.settle()
        self.assertEqual(lines[2:5], [
            " -249-10-15 19:33  644       0B  " + "a" * 17,    # all 50 columns
            " 14645-06-30 15:06  644       0B  " + "b" * 16,
            " 2024-01-02 03:04  644       0B  c",
        ])
        self.assertTrue(lines[-1].startswith("1/3 -249-10-15 19:33 -rw-r--r-- 0B"), lines[-1])

    def test_hostile_names(self):
        names = [b"new\nline", b"tab\tname", b"\x1b[31mred", b"bad\xff\xfe", b"-dash",
                 b"--", b"M" * 255, "caf\u00e9".encode()]

        def prepare(home):
            tree = os.path.join(home, "hostile")
            os.mkdir(tree)
            for n in names:
                put(os.path.join(tree.encode(), n))
            return tree
        p = self.pane(cols=40, rows=14, prepare=prepare)
        p.wait_text("1/8")
        lines = p.settle()
        self.assertEqual(lines[0], "1 2 3 4 ~/hostile")
        self.assertEqual(sorted(lines[2:10]), sorted([
            " --", " -dash", " ?[31mred", " M" + "M" * 38, " bad??", " caf\u00e9",
            " new?line", " tab?name"]))
        self.assertEqual(lines[10:12], [BLANK, BLANK])
        self.assertRegex(lines[13], r"^1/8 ")


if __name__ == "__main__":
    unittest.main()
