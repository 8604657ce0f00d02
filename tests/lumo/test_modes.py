"""Modes and string sequences as the window shows them: palette strings on a
screenshot, icon and window titles, the alternate screen (and option -a),
focus reports, local echo and new-line mode."""

import os
import subprocess

from lumotest import XCLIENT, Display, Lumo, SLOW, check, finish, read_file, wait_for, scratch

display = Display(65)
tmp = scratch("lumo-modes-")
FONT = "DejaVu Sans Mono:pixelsize=14"
ROWS = 4
runs = 0


def start(script, args=()):
    """lumo on a child script; copying is off, so the -o file holds only
    what Shift+Print prints."""
    global runs
    runs += 1
    out = os.path.join(tmp, "out%d" % runs)
    lumo = Lumo(display, ["-f", FONT, "-g", "30x%d" % ROWS, "-o", out] + list(args)
                + ["sh", "-c", "printf '\\033[4i'; " + script + "; sleep 30"])
    lumo.out = out
    check(lumo.find_window() is not None, "no window for %r" % script)
    for line in lumo.prop("WM_NORMAL_HINTS").splitlines():
        if "resize increment" in line:
            lumo.cw, lumo.ch = int(line.split()[-3]), int(line.split()[-1])
    display.x(["xdotool", "windowfocus", "--sync", str(lumo.window)])
    return lumo


def screen(lumo):
    before = len(read_file(lumo.out) or b"")
    display.x(["xdotool", "key", "shift+Print"])
    wait_for(lambda: (read_file(lumo.out) or b"")[before:].count(b"\n") >= ROWS)
    return (read_file(lumo.out) or b"")[before:].decode("utf-8", "replace").split("\n")[:ROWS]


def shows(lumo, lines):
    """The screen once it shows lines (or the wait is over)."""
    wait_for(lambda: screen(lumo) == lines)
    return screen(lumo)


def cellcolour(lumo, col, row):
    shot = lumo.screenshot()
    return shot[1 + row * lumo.ch + lumo.ch // 2][1 + col * lumo.cw + lumo.cw // 2]


# Palette strings: entry 1 set to #ff0000 and redrawn, then reset to red3.
lumo = start(r"printf '\033]4;1;#ff0000\007\033[41m  \033[0m'; read x; printf '\033]104;1\007'")
check(wait_for(lambda: cellcolour(lumo, 0, 0) == (255, 0, 0)), "OSC 4: %r" % (cellcolour(lumo, 0, 0),))
display.x(["xdotool", "key", "Return"])
check(wait_for(lambda: cellcolour(lumo, 0, 0) == (205, 0, 0)), "OSC 104: %r" % (cellcolour(lumo, 0, 0),))
lumo.close()

# Titles: OSC 1 names the icon alone; ESC k names the window, and an empty
# one brings back the default title.
lumo = start(r"printf '\033]1;iconic\007\033kwindowed\033\\'; read x; printf '\033k\033\\'")
check(wait_for(lambda: lumo.prop("WM_ICON_NAME") == 'WM_ICON_NAME(UTF8_STRING) = "iconic"'),
      "OSC 1: %r" % lumo.prop("WM_ICON_NAME"))
check(wait_for(lambda: lumo.prop("WM_NAME") == 'WM_NAME(UTF8_STRING) = "windowed"'), "ESC k: %r" % lumo.prop("WM_NAME"))
display.x(["xdotool", "key", "Return"])
check(wait_for(lambda: lumo.prop("WM_NAME") == 'WM_NAME(UTF8_STRING) = "sh"'), "empty ESC k: %r" % lumo.prop("WM_NAME"))
lumo.close()

# The alternate screen: its own cleared grid, left for the primary one with
# the cursor back where it was; with -a the modes do nothing.
script = r"printf 'primary\n\033[?1049halt'; read x; printf '\033[?1049lback'"
lumo = start(script)
check(shows(lumo, ["", "alt", "", ""]) == ["", "alt", "", ""], "alternate screen: %r" % screen(lumo))
display.x(["xdotool", "key", "Return"])
check(shows(lumo, ["primary", "back", "", ""]) == ["primary", "back", "", ""], "primary again: %r" % screen(lumo))
lumo.close()
lumo = start(script, ["-a"])
check(shows(lumo, ["primary", "alt", "", ""]) == ["primary", "alt", "", ""], "-a: %r" % screen(lumo))
display.x(["xdotool", "key", "Return"])
# The Return typed for the child's read is echoed: a new line.
check(shows(lumo, ["primary", "alt", "back", ""]) == ["primary", "alt", "back", ""], "-a after: %r" % screen(lumo))
lumo.close()


def recorder(modes):
    rec = os.path.join(tmp, "rec%d" % runs)
    # The line is raw before the modes are set: a focus report that comes at
    # once must reach cat, not be echoed onto the screen.
    lumo = start(r"stty raw -echo; printf '%s'; printf R; timeout --foreground %d cat > %s" % (modes, 30 * SLOW, rec))
    lumo.rec = rec
    check(wait_for(lambda: screen(lumo)[0] == "R"), "recorder not ready")
    return lumo


# Focus reports: ESC [ O when the window loses the focus, ESC [ I when it
# comes back.
lumo = recorder(r"\033[?1004h")
other = subprocess.Popen([XCLIENT, "parent"], env=display.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         text=True)
display.x(["xdotool", "windowfocus", "--sync", other.stdout.readline().strip()])
# The focus given at start may already have been reported.
check(wait_for(lambda: (read_file(lumo.rec) or b"").endswith(b"\033[O")), "focus out: %r" % read_file(lumo.rec))
display.x(["xdotool", "windowfocus", "--sync", str(lumo.window)])
check(wait_for(lambda: (read_file(lumo.rec) or b"").endswith(b"\033[O\033[I")), "focus in: %r" % read_file(lumo.rec))
lumo.close()
other.stdin.close()
other.wait()

# New-line mode: Return sends CR LF. Local echo (mode 12 reset): what is typed
# also shows on the screen, though the child echoes nothing.
lumo = recorder(r"\033[20h\033[12l")
display.x(["xdotool", "key", "a", "b", "Return"])
check(wait_for(lambda: read_file(lumo.rec) == b"ab\r\n"), "new-line mode: %r" % read_file(lumo.rec))
check(shows(lumo, ["Rab", "", "", ""]) == ["Rab", "", "", ""], "local echo: %r" % screen(lumo))
lumo.close()

display.close()
finish()
