"""Full-screen programs inside lumo with TERM=lumo-256color: less on a long
file, vi editing a file, zaq browsing a directory; driven by xdotool and
checked by the screen's text from the print-screen shortcut (Shift+Print)."""

import os
import shutil
import time

from lumotest import Display, Lumo, SLOW, check, finish, read_file, scratch

display = Display(61)
tmp = scratch("lumo-curses-")
FONT = "DejaVu Sans Mono:pixelsize=14"
ROWS = 24
ZAQ = os.environ.get("ZAQ")
VERBOSE = os.environ.get("LUMO_TEST_VERBOSE") == "1"


class Screen:
    """lumo running one program; copying of its output is off, so the -o
    file holds only the screens printed by Shift+Print."""

    def __init__(self, command, cwd=None):
        self.out = os.path.join(tmp, "out%d" % time.monotonic_ns())
        script = "printf '\\033[4i'; cd %s && exec %s" % (cwd or tmp, command)
        self.lumo = Lumo(display, ["-f", FONT, "-g", "80x%d" % ROWS, "-o", self.out, "sh", "-c", script],
                         env={"HOME": tmp, "LESS": "", "LESSHISTFILE": "-", "EXINIT": ""})
        check(self.lumo.find_window() is not None, "no window for %s" % command)
        display.x(["xdotool", "windowfocus", "--sync", str(self.lumo.window)])

    def screen(self):
        """The screen's lines now: one Shift+Print, its lines read back."""
        before = len(read_file(self.out) or b"")
        display.x(["xdotool", "key", "shift+Print"])
        deadline = time.time() + 2 * SLOW
        while time.time() < deadline:
            data = (read_file(self.out) or b"")[before:]
            if data.count(b"\n") >= ROWS:
                return data.decode("utf-8", "replace").split("\n")[:ROWS]
            time.sleep(0.02)
        if VERBOSE:
            print("no screen printed: %r; stderr %r" % (read_file(self.out), self.lumo.stderr()))
        return []

    def wait(self, predicate, what, timeout=5):
        deadline = time.time() + timeout * SLOW
        lines = []
        while time.time() < deadline:
            lines = self.screen()
            if lines and predicate(lines):
                if VERBOSE:
                    print("%s:\n%s" % (what, "\n".join(lines)))
                return lines
            time.sleep(0.05)
        check(False, "%s; screen:\n%s" % (what, "\n".join(lines)))
        return lines

    def keys(self, *names):
        display.x(["xdotool", "key", "--delay", "10"] + list(names))

    def type(self, text):
        display.x(["xdotool", "type", "--delay", "10", text])

    def close(self):
        status = self.lumo.wait(5)
        self.lumo.close()
        return status


# less: pages forward, to the end, back to the top, a search.
numbers = os.path.join(tmp, "numbers")
with open(numbers, "w") as f:
    f.write("".join("line %d\n" % i for i in range(1, 301)))
s = Screen("less numbers")
# The prompt names the file, or is a colon once less redrew for the window's size.
s.wait(lambda l: l[0] == "line 1" and l[22] == "line 23" and (l[23].startswith("numbers") or l[23] == ":"),
       "less: first page")
s.keys("space")
s.wait(lambda l: l[0] == "line 24" and l[22] == "line 46", "less: second page")
s.keys("G")
s.wait(lambda l: l[22] == "line 300" and "(END)" in l[23], "less: the end")
s.keys("g")
s.wait(lambda l: l[0] == "line 1", "less: back to the top")
s.type("/line 150\n")
s.wait(lambda l: l[0] == "line 150", "less: search")
s.keys("k", "k")
s.wait(lambda l: l[0] == "line 148" and l[2] == "line 150", "less: lines back")
s.keys("q")
check(s.close() == 0, "less: lumo's status")

# vi: change a line, delete one, append at the end; the file shows the edit.
for name in ("vim.tiny", "nvi", "vi"):
    vi = shutil.which(name)
    if vi:
        break
edited = os.path.join(tmp, "edited")
with open(edited, "w") as f:
    f.write("alpha\nbeta\ngamma\n")
s = Screen("%s %s edited" % (vi, "-u NONE -N" if "vim" in os.path.basename(vi) else ""))
s.wait(lambda l: l[:3] == ["alpha", "beta", "gamma"] and l[3].startswith("~"), "vi: the file shown")
s.keys("j", "d", "d")
s.wait(lambda l: l[:2] == ["alpha", "gamma"], "vi: line deleted")
# One xdotool run: the server may take the events of separate runs in any order.
s.keys("A", "e", "n", "d", "Escape", "g", "g", "i", "S", "T", "A", "R", "T", "space", "Escape")
s.wait(lambda l: l[:2] == ["START alpha", "gammaend"], "vi: text inserted")
s.type(":wq\n")
status = s.close()
check(status == 0, "vi: lumo's status %r" % status)
check(read_file(edited) == b"START alpha\ngammaend\n", "vi: file %r" % read_file(edited))

# zaq: the listing, the cursor moving down, into a directory and back.
if ZAQ:
    tree = os.path.join(tmp, "tree")
    os.makedirs(os.path.join(tree, "sub"))
    for name in ("apple", "banana", "cherry"):
        with open(os.path.join(tree, name), "w") as f:
            f.write(name)
    with open(os.path.join(tree, "sub", "inner"), "w") as f:
        f.write("x")
    s = Screen("%s %s" % (ZAQ, tree))
    lines = s.wait(lambda l: any("apple" in x for x in l) and any("cherry" in x for x in l)
                   and l[-1].startswith("1/4"), "zaq: listing")
    s.keys("j")
    s.wait(lambda l: l[-1].startswith("2/4"), "zaq: cursor down")
    s.keys("g", "Return")
    s.wait(lambda l: any("inner" in x for x in l) and l[-1].startswith("1/1"), "zaq: into the directory")
    s.keys("h")
    s.wait(lambda l: any("banana" in x for x in l), "zaq: back up")
    s.keys("q")
    check(s.close() == 0, "zaq: lumo's status")

display.close()
shutil.rmtree(tmp, ignore_errors=True)
finish()
