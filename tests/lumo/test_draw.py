"""What lumo draws: colours of cells read from screenshots, the cursor, reverse
video, fallback fonts, the default font, and the screen through print-screen."""

import os
import subprocess
import time

from lumotest import XCLIENT, Display, Lumo, check, finish, read_file, wait_for, cellsize, scratch

display = Display(42)
tmp = scratch("lumo-draw-")
FONT = "DejaVu Sans Mono:pixelsize=14"


def start(script, args=()):
    lumo = Lumo(display, ["-f", FONT] + list(args) + ["sh", "-c", script + "; sleep 30"])
    lumo.find_window()
    lumo.cw, lumo.ch = cellsize(lumo)
    return lumo


def cell(lumo, shot, col, row, dx=None, dy=None):
    """A pixel inside a cell, its middle unless told otherwise."""
    x = 1 + col * lumo.cw + (lumo.cw // 2 if dx is None else dx)
    y = 1 + row * lumo.ch + (lumo.ch // 2 if dy is None else dy)
    return shot[y][x]


def cellpixels(lumo, shot, col, row):
    return {shot[1 + row * lumo.ch + y][1 + col * lumo.cw + x] for y in range(lumo.ch) for x in range(lumo.cw)}


def settled(lumo, test):
    """Screenshots until test(shot) holds (drawing lags output by a few ms)."""
    result = []

    def attempt():
        shot = lumo.screenshot()
        result[:] = [shot]
        return test(shot)
    wait_for(attempt)
    return result[0]


BLACK, GRAY90 = (0, 0, 0), (229, 229, 229)

# Background colours: the basic ones, the cube, the grey ramp, a direct colour.
COLOURS = [
    (r"\033[41m", (205, 0, 0)),
    (r"\033[42m", (0, 205, 0)),
    (r"\033[44m", (0, 0, 238)),
    (r"\033[104m", (92, 92, 255)),
    (r"\033[48;5;16m", (0, 0, 0)),
    (r"\033[48;5;196m", (255, 0, 0)),
    (r"\033[48;5;67m", (0x5F, 0x87, 0xAF)),
    (r"\033[48;5;244m", (128, 128, 128)),
    (r"\033[48;5;255m", (238, 238, 238)),
    (r"\033[48;2;10;20;30m", (10, 20, 30)),
]
script = "printf '" + "".join(seq + "  " for seq, _ in COLOURS) + r"\033[0m\n'"
lumo = start(script)
shot = settled(lumo, lambda s: cell(lumo, s, 0, 0) == COLOURS[0][1])
for i, (seq, rgb) in enumerate(COLOURS):
    check(cell(lumo, shot, 2 * i, 0) == rgb and cell(lumo, shot, 2 * i + 1, 0) == rgb,
          "background %s: %r, want %r" % (seq, cell(lumo, shot, 2 * i, 0), rgb))
check(cell(lumo, shot, 0, 2) == BLACK and shot[0][0] == BLACK, "default background %r" % (cell(lumo, shot, 0, 2),))
lumo.close()

# Foreground colours on a full block: bold brightens the basic eight only,
# faint halves, reverse swaps, invisible shows the background.
FULL = "\u2588"
FOREGROUNDS = [
    (r"\033[31m", (205, 0, 0)),
    (r"\033[1;31m", (255, 0, 0)),
    (r"\033[1;91m", (255, 0, 0)),
    (r"\033[2;34m", (0, 0, 119)),
    (r"\033[1;2;31m", (205, 0, 0)),
    (r"\033[7;32;44m", (0, 0, 238)),
    (r"\033[8;33;45m", (205, 0, 205)),
    (r"\033[38;2;1;2;3m", (1, 2, 3)),
]
script = "printf '" + "".join(seq + FULL + r"\033[0m" for seq, _ in FOREGROUNDS) + r"\n'"
lumo = start(script)
shot = settled(lumo, lambda s: cell(lumo, s, 0, 0) == FOREGROUNDS[0][1])
for i, (seq, rgb) in enumerate(FOREGROUNDS):
    check(cell(lumo, shot, i, 0) == rgb, "foreground %s: %r, want %r" % (seq, cell(lumo, shot, i, 0), rgb))
lumo.close()

# The cursor: a block of #cccccc when focused, a hollow box when not; hidden
# by DECTCEM; underline drawn at the baseline.
lumo = start(r"printf 'ab\033[4m \033[0m'")
display.x(["xdotool", "windowfocus", "--sync", str(lumo.window)])
shot = settled(lumo, lambda s: cell(lumo, s, 3, 0) == (204, 204, 204))
check(cell(lumo, shot, 3, 0) == (204, 204, 204), "focused block cursor %r" % (cell(lumo, shot, 3, 0),))
underline = {shot[1 + y][1 + 2 * lumo.cw + lumo.cw // 2] for y in range(lumo.ch)}
check(GRAY90 in underline, "underline of a blank cell %r" % underline)
check(GRAY90 in cellpixels(lumo, shot, 0, 0), "text pixels in the default foreground")
lumo.close()
lumo = start(r"printf 'ab'")
shot = settled(lumo, lambda s: (204, 204, 204) in cellpixels(lumo, s, 2, 0))
check(cell(lumo, shot, 2, 0, 0, 0) == (204, 204, 204) and cell(lumo, shot, 2, 0) == BLACK,
      "unfocused hollow cursor %r %r" % (cell(lumo, shot, 2, 0, 0, 0), cell(lumo, shot, 2, 0)))
lumo.close()
lumo = start(r"printf 'ab\033[?25l'")
shot = settled(lumo, lambda s: len(cellpixels(lumo, s, 1, 0)) > 1)
check((204, 204, 204) not in cellpixels(lumo, shot, 2, 0), "hidden cursor drawn")
lumo.close()

# Reverse video swaps the default colours exactly and complements the others.
lumo = start(r"printf '\033[?5h\033[41m \033[0m\n'")
# Reverse video redraws at once, before the red cell may be drawn: wait for both.
shot = settled(lumo, lambda s: cell(lumo, s, 5, 3) == GRAY90 and cell(lumo, s, 0, 0) == (50, 255, 255))
check(cell(lumo, shot, 5, 3) == GRAY90 and shot[0][0] == GRAY90, "reverse video background %r" % (shot[0][0],))
check(cell(lumo, shot, 0, 0) == (50, 255, 255), "reverse video red3 %r" % (cell(lumo, shot, 0, 0),))
lumo.close()

# A character the main font lacks comes from a fallback font; one that no
# font has still leaves lumo running.
lumo = start("printf '\u05d0\u05d1 \U0010fffd x'")
shot = settled(lumo, lambda s: len(cellpixels(lumo, s, 5, 0)) > 1)
check(len(cellpixels(lumo, shot, 0, 0)) > 2 and len(cellpixels(lumo, shot, 1, 0)) > 2,
      "fallback glyphs drawn")
check(lumo.proc.poll() is None, "fallback: lumo ended")
lumo.close()

# The compiled-in font falls back to a monospace face: its cells are as wide
# as those of the generic monospace family.
lumo = Lumo(display, ["sh", "-c", "sleep 30"])
lumo.find_window()
default = cellsize(lumo)
lumo.close()
lumo = Lumo(display, ["-f", "monospace:pixelsize=13:antialias=true:autohint=true", "sh", "-c", "sleep 30"])
lumo.find_window()
check(default == cellsize(lumo), "default font cells %r, monospace %r" % (default, cellsize(lumo)))
lumo.close()

# A blinking cell shows its foreground and its background in turn.
lumo = start(r"printf '\033[5;31m%s\033[0m'" % FULL)
seen = set()
deadline = time.time() + 4
while time.time() < deadline and len(seen) < 2:
    seen.add(cell(lumo, lumo.screenshot(), 0, 0))
    time.sleep(0.1)
check(seen == {(205, 0, 0), BLACK}, "blinking cell shows %r" % seen)
lumo.close()

# Output that arrives while the window is covered is still read and
# interpreted, and shows once the window is exposed again.
lumo = start("sleep 0.5; printf '\\033[42m  \\033[0m'")
cover = subprocess.Popen([XCLIENT, "parent"], env=display.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
cover.stdout.readline()
time.sleep(1.0)
cover.stdin.close()
cover.wait()
shot = settled(lumo, lambda s: cell(lumo, s, 0, 0) == (0, 205, 0))
check(cell(lumo, shot, 0, 0) == (0, 205, 0), "output while covered: %r" % (cell(lumo, shot, 0, 0),))
lumo.close()

# Print-screen: the screen's lines, trailing blanks dropped, after the copy of
# what the child wrote until print mode went off.
out = os.path.join(tmp, "print.out")
lumo = Lumo(display, ["-f", FONT, "-g", "20x4", "-o", out, "sh", "-c",
                      r"printf 'first  \nsecond\033[4i'; printf '\nthird\033[0i'"])
status = lumo.wait()
lumo.close()
check(status == 0, "print-screen: status %r" % status)
check(read_file(out) == b"first  \r\nsecond\033[4ifirst\nsecond\nthird\n\n", "print-screen: %r" % read_file(out))

display.close()
finish()
