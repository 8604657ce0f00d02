"""vttest inside lumo: its cursor-movement and screen-feature screens, each
checked against what vttest's own text on the screen says must be seen,
read through the print-screen shortcut (and colours from a screenshot).

Screens that need what lumo leaves out on purpose are only passed through:
132-column mode (DEC mode 3 changes nothing, so neither the column count nor
the clearing that comes with it happens) and the character sets in the saved
cursor (save and restore keep the pen, position and state only)."""

import os
import shutil
import sys
import time

from lumotest import Display, Lumo, SLOW, check, finish, read_file, wait_for, scratch

if shutil.which("vttest") is None:
    print("vttest is not installed")
    sys.exit(0)

display = Display(63)
tmp = scratch("lumo-vttest-")
FONT = "DejaVu Sans Mono:pixelsize=14"
ROWS = 24
VERBOSE = os.environ.get("LUMO_TEST_VERBOSE") == "1"
GRAY90 = (229, 229, 229)
BLACK = (0, 0, 0)

out = os.path.join(tmp, "out")
lumo = Lumo(display, ["-f", FONT, "-g", "80x%d" % ROWS, "-o", out, "sh", "-c", "printf '\\033[4i'; exec vttest"],
            env={"HOME": tmp})
check(lumo.find_window() is not None, "no window")
display.x(["xdotool", "windowfocus", "--sync", str(lumo.window)])


def screen():
    before = len(read_file(out) or b"")
    display.x(["xdotool", "key", "shift+Print"])
    deadline = time.time() + 2 * SLOW
    while time.time() < deadline:
        data = (read_file(out) or b"")[before:]
        if data.count(b"\n") >= ROWS:
            return data.decode("utf-8", "replace").split("\n")[:ROWS]
        time.sleep(0.02)
    return [""] * ROWS


def corner():
    """The pixel just inside the window's top left corner."""
    return lumo.screenshot()[0][0]


def reading():
    """Whether vttest waits in a read of its terminal: it has written its
    whole screen, and keys typed now are not thrown away by its flushing."""
    try:
        with open("/proc/%d/task/%d/children" % (lumo.proc.pid, lumo.proc.pid)) as f:
            children = f.read().split()
        for child in children:
            with open("/proc/%s/syscall" % child) as f:
                if f.read().split()[:2] == ["0", "0x0"]:
                    return True
    except OSError:
        pass
    return False


def settled():
    """The screen once vttest waits and two prints in a row agree."""
    wait_for(reading)
    lines, again = screen(), screen()
    deadline = time.time() + 10 * SLOW
    while lines != again and time.time() < deadline:
        lines, again = again, screen()
    return lines


previous = []


def step(name, predicate, then="Return"):
    """Waits for the screen that the predicate accepts, then answers vttest."""
    global previous
    deadline = time.time() + 5 * SLOW
    lines = settled()
    while not (lines != previous and predicate(lines)) and time.time() < deadline:
        time.sleep(0.05)
        lines = settled()
    ok = lines != previous and predicate(lines)
    check(ok, "%s; screen:\n%s" % (name, "\n".join(lines)))
    if VERBOSE:
        print("%s %s" % ("pass" if ok else "FAIL", name))
    previous = lines
    if then:
        display.x(["xdotool", "type", "--delay", "10", then] if then != "Return" else ["xdotool", "key", "Return"])


def frame(l):
    """The border of *'s and +'s with the frame of E's in the middle."""
    ok = l[0] == "*" * 80 and l[23] == "*" * 80 and l[1] == "*" + "+" * 78 + "*" and l[22] == l[1]
    ok = ok and all(l[r].startswith("*+") and l[r].endswith("+*") and len(l[r]) == 80 for r in range(2, 22))
    ok = ok and l[8][10:70] == "E" * 60 and l[15][10:70] == "E" * 60
    return ok and all(l[r][10] == "E" and l[r][69] == "E" for r in range(9, 15))


def stable(l):
    """Any new screen: for screens only passed through."""
    return True


def columns(kind, background):
    def test(l):
        return l[0] == "1234567890" * 7 + "123456789" and all(
            l[r].startswith(" " * r + "This is 80 column mode, %s background." % kind) for r in range(2, 20))
    return lambda l: test(l) and corner() == background


def scrolled(kind, region):
    if region == "[12..13]":
        return lambda l: l[11] == "Push <RETURN>" and l[12] == "%s scroll down region [12..13] size 2 Line 29" % kind
    return lambda l: l[0] == "Push <RETURN>" and all(
        l[r] == "%s scroll down region [1..24] size 24 Line %d" % (kind, 30 - r) for r in range(1, 24))


RENDITION = [
    (3, "vanilla", "bold"), (5, "     underline", "     bold underline"), (7, "blink", "bold blink"),
    (9, "     underline blink", "     bold underline blink"), (11, "negative", "bold negative"),
    (13, "     underline negative", "     bold underline negative"), (15, "blink negative", "bold blink negative"),
    (17, "     underline blink negative", "     bold underline blink negative"),
]


def rendition(kind, background):
    def test(l):
        return l[0].strip() == "Graphic rendition test pattern:" and l[22].startswith("%s background." % kind) and all(
            l[r][:39].rstrip() == left and l[r][39:] == right for r, left, right in RENDITION)
    return lambda l: test(l) and corner() == background


def saved(l):
    """Ten characters of each flavour and the 5 x 4 A's; the line and diamond
    rows are left out: lumo's saved cursor does not hold the character sets."""
    ok = l[0:4] == ["AAAAA"] * 4 and "Test of the SAVE/RESTORE CURSOR feature" in l[20]
    return ok and l[9] == "stars:     " + "  ".join(["*" * 10] * 5) and l[13] == "x'es:      " + "  ".join(["x" * 10] * 5)


menu = lambda l: any("Enter choice number (0 - 12):" in x for x in l)
step("menu", menu, then="1\n")
# Test of cursor movements.
step("border and frame of E's, 80 columns", frame)
step("border in 132 columns (passed through)", stable)
step("autowrap: letters in order on both margins", lambda l: all(
    l[r][0] == chr(ord("I") + r - 2) and l[r][79] == chr(ord("i") + r - 2) for r in range(2, 20)))
step("autowrap in 132 columns (passed through)", stable)
step("control characters inside sequences: four identical lines",
     lambda l: l[0].startswith("Test of cursor-control") and l[3:7] == ["A B C D E F G H I"] * 4)
step("leading zeros: the correct sentence", lambda l: l[3] == "This is a correct sentence")
step("menu again", menu, then="2\n")
# Test of screen features.
step("wrap around: three lines of *'s", lambda l: l[0:3] == ["*" * 80] * 3 and l[3] == "")
step("tab stops: two identical lines", lambda l: l[0] == l[1] and l[0].count("*") == 13)
step("132 columns, light background (passed through)", stable)
step("80 columns, light background", columns("light", GRAY90))
step("132 columns, dark background (passed through)", stable)
step("80 columns, dark background", columns("dark", BLACK))
step("soft scroll, region 12 to 13", scrolled("Soft", "[12..13]"))
step("soft scroll, whole screen", scrolled("Soft", "[1..24]"))
step("jump scroll, region 12 to 13", scrolled("Jump", "[12..13]"))
step("jump scroll, whole screen", scrolled("Jump", "[1..24]"))
step("origin mode: line above the bottom", lambda l: l[22].startswith("This line should be the one above the bottom")
     and l[23] == "Origin mode test. This line should be at the bottom of the screen.")
step("origin mode: line at the top", lambda l: l[0].startswith("This line should be at the top of the screen.")
     and l[23] == "Origin mode test. This line should be at the bottom of the screen.")
step("graphic rendition, dark background", rendition("Dark", BLACK))
step("graphic rendition, light background", rendition("Light", GRAY90))
step("save and restore cursor", saved)
step("menu at the end", menu, then="0\n")
check(lumo.wait(10) == 0, "vttest's exit: lumo's status")
lumo.close()

display.close()
shutil.rmtree(tmp, ignore_errors=True)
finish()
