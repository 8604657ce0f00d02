"""lumo's input: the bytes keys send in each keypad and cursor mode, the Alt
key, mouse reports in each encoding, selection by the mouse, paste, zoom and
print shortcuts. The child records what arrives with cat on a raw terminal."""

import os
import re
import time

from lumotest import Display, Lumo, SLOW, check, finish, read_file, wait_for, cellsize, scratch

display = Display(60, size="2400x600x24")
tmp = scratch("lumo-input-")
FONT = "DejaVu Sans Mono:pixelsize=14"
runs = 0


def recorder(modes="", geometry="80x6", before=""):
    """lumo running a child that sets the modes, then records its input raw
    until the test is done; ready once the child said so."""
    global runs
    runs += 1
    rec = os.path.join(tmp, "rec%d" % runs)
    out = os.path.join(tmp, "out%d" % runs)
    script = ("%sprintf '%s'; stty raw -echo; printf 'READY\\n'; timeout --foreground %d cat > %s"
              % (before, modes, 30 * SLOW, rec))
    lumo = Lumo(display, ["-f", FONT, "-g", geometry, "-o", out, "sh", "-c", script])
    lumo.rec, lumo.out = rec, out
    check(lumo.find_window() is not None, "no window for %r" % modes)
    lumo.cw, lumo.ch = cellsize(lumo)
    check(wait_for(lambda: b"READY" in (read_file(out) or b"")), "child not ready for %r" % modes)
    display.x(["xdotool", "windowfocus", "--sync", str(lumo.window)])
    return lumo


def recorded(lumo, end=b"z"):
    """What the child has read once the last key (z) arrived."""
    data = wait_for(lambda: (read_file(lumo.rec) or b"").endswith(end) and read_file(lumo.rec))
    return data or read_file(lumo.rec) or b""


def keys(lumo, names):
    display.x(["xdotool", "key", "--delay", "2"] + names + ["z"])
    return recorded(lumo)


def keycases(modes, cases, before=""):
    """Each case: an xdotool key name and the bytes it must send."""
    lumo = recorder(modes, before=before)
    names = []
    for name, _ in cases:
        names += [name, "period"]
    got = keys(lumo, names)[:-1].split(b".")[:-1]
    want = [w for _, w in cases]
    for (name, w), g in zip(cases, got + [None] * len(cases)):
        check(g == w, "modes %r: %s sent %r, want %r" % (modes, name, g, w))
    lumo.close()


# Keys of their own for keysyms the keyboard map lacks, so that xdotool need
# not remap one while lumo reads it.
# The keypad keys under test get one keysym each, so that the keysym sent
# does not depend on how xdotool picks a level.
display.x(["xmodmap", "-e", "keycode 217 = F13", "-e", "keycode 219 = F35", "-e", "keycode 222 = udiaeresis",
           "-e", "keycode 79 = KP_Home", "-e", "keycode 80 = KP_Up", "-e", "keycode 84 = KP_5",
           "-e", "keycode 91 = KP_Delete"])

# Cursor keys, normal and application mode; modified keys the same in both.
keycases("", [
    ("F13", b"\033[1;2P"), ("F35", b"\033[23;5~"), ("udiaeresis", "ü".encode()),
    ("Up", b"\033[A"), ("Down", b"\033[B"), ("Right", b"\033[C"), ("Left", b"\033[D"),
    ("shift+Up", b"\033[1;2A"), ("alt+Up", b"\033[1;3A"), ("ctrl+Left", b"\033[1;5D"),
    ("shift+ctrl+alt+Right", b"\033[1;8C"), ("Home", b"\033[H"), ("End", b"\033[4~"),
    ("shift+Home", b"\033[2J"), ("Insert", b"\033[4h"), ("Delete", b"\033[P"), ("ctrl+Delete", b"\033[M"),
    ("shift+Delete", b"\033[2K"), ("ctrl+End", b"\033[J"), ("Prior", b"\033[5~"), ("ctrl+Next", b"\033[6;5~"),
    ("Return", b"\r"), ("alt+Return", b"\033\r"), ("BackSpace", b"\177"), ("alt+BackSpace", b"\033\177"),
    ("ctrl+BackSpace", b"\010"), ("shift+Tab", b"\033[Z"), ("Tab", b"\t"),
    ("F1", b"\033OP"), ("shift+F2", b"\033[1;2Q"), ("ctrl+F3", b"\033[1;5R"), ("super+F4", b"\033[1;6S"),
    ("alt+F1", b"\033[1;3P"), ("F5", b"\033[15~"), ("alt+F12", b"\033[24;3~"), ("F11", b"\033[23~"),
    ("a", b"a"), ("alt+a", b"\033a"), ("ctrl+c", b"\003"),
    ("KP_Enter", b"\r"), ("KP_Add", b"+"),
    ("KP_Up", b"\033[A"), ("KP_Home", b"\033[H"), ("KP_Delete", b"\033[P"), ("KP_5", b"5"),
])
keycases(r"\033[?1h", [
    ("Up", b"\033OA"), ("Down", b"\033OB"), ("Right", b"\033OC"), ("Left", b"\033OD"),
    ("shift+Up", b"\033[1;2A"), ("Home", b"\033[1~"), ("shift+Home", b"\033[1;2H"),
    ("KP_Up", b"\033OA"), ("KP_Home", b"\033[1~"),
])
# The application keypad: editing keys change; the keypad's own keys send
# their text while num-lock mode is on (the default) ...
keycases(r"\033=", [
    ("Insert", b"\033[2~"), ("Delete", b"\033[3~"), ("ctrl+Insert", b"\033[2;5~"), ("shift+End", b"\033[1;2F"),
    ("KP_Enter", b"\r"), ("KP_Add", b"+"), ("KP_Multiply", b"*"),
    ("KP_Up", b"\033Ox"), ("KP_Delete", b"\033[3~"), ("KP_5", b"5"),
])
# ... and their application sequences once Ctrl+Shift+Num_Lock left it.
lumo = recorder(r"\033=")
got = keys(lumo, ["ctrl+shift+Num_Lock", "KP_Enter", "KP_Add", "KP_Multiply", "KP_Subtract", "KP_Divide", "KP_5"])
check(got == b"\033OM\033Ok\033Oj\033Om\033Oo\033Ouz", "keypad without num-lock mode: %r" % got)
lumo.close()
# Eight-bit meta: Alt gives the character with the top bit set; DEL unchanged.
keycases(r"\033[?1034h", [("alt+a", "á".encode()), ("alt+x", "ø".encode())])
# Keyboard lock (ANSI mode 2) drops every key.
lumo = recorder(r"\033[2h")
display.x(["xdotool", "key", "a", "b"])
time.sleep(0.2)
lumo.close()
check(not read_file(lumo.rec), "keys under keyboard lock: %r" % read_file(lumo.rec))


def pointer(lumo, col, row):
    """Screen coordinates of a cell's middle."""
    info = lumo.info()
    x = info["Absolute upper-left X"] + 1 + col * lumo.cw + lumo.cw // 2
    y = info["Absolute upper-left Y"] + 1 + row * lumo.ch + lumo.ch // 2
    return [str(x), str(y)]


def xdo(lumo, actions):
    """One xdotool run: the server may take the events of separate runs in
    any order. Actions: ("move", col, row) or an xdotool command and its
    arguments, like ("click", 1) or ("keydown", "shift")."""
    argv = ["xdotool"]
    for action in actions:
        if action[0] == "move":
            argv += ["mousemove"] + pointer(lumo, action[1], action[2]) + ["sleep", "0.02"]
        else:
            argv += [str(a) for a in action]
    display.x(argv)


def arrived(lumo, want):
    """What the child has read once it is want (or the wait is over)."""
    wait_for(lambda: read_file(lumo.rec) == want)
    return read_file(lumo.rec)


def mousecase(modes, actions, want, geometry="80x6"):
    lumo = recorder(modes, geometry=geometry)
    xdo(lumo, actions + [("key", "z")])
    got = recorded(lumo)[:-1]
    check(got == want, "mouse %r %r: %r, want %r" % (modes, actions, got, want))
    lumo.close()


def settle():
    """Presses of button 1 within 600 ms of the last two (or of lumo's start)
    snap the selection; a new gesture waits that long."""
    time.sleep(0.65)


def normal(code, col, row):
    return b"\033[M" + bytes([32 + code, 33 + col, 33 + row])


# X10: presses only, without modifiers.
mousecase(r"\033[?9h", [("move", 3, 2), ("click", 1), ("click", 3)], normal(0, 3, 2) + normal(2, 3, 2))
mousecase(r"\033[?9h", [("move", 3, 2), ("keydown", "ctrl"), ("click", 1), ("keyup", "ctrl")], normal(0, 3, 2))
# Normal reports: press, release as code 3, wheel presses, Ctrl adds 16.
mousecase(r"\033[?1000h", [("move", 5, 1), ("click", 1), ("click", 4)],
          normal(0, 5, 1) + normal(3, 5, 1) + normal(64, 5, 1) + normal(3, 5, 1))
mousecase(r"\033[?1000h", [("move", 0, 0), ("keydown", "ctrl"), ("click", 1), ("keyup", "ctrl")],
          normal(16, 0, 0) + normal(3 + 16, 0, 0))
# Button motion: a drag reports the cells it crosses, plain motion nothing.
mousecase(r"\033[?1002h", [("move", 1, 1), ("move", 2, 1), ("mousedown", 1), ("move", 4, 1),
                           ("mouseup", 1), ("move", 6, 1)],
          normal(0, 2, 1) + normal(32, 4, 1) + normal(3, 4, 1))
# Any motion: plain motion reported as code 35.
mousecase(r"\033[?1003h", [("move", 1, 1), ("move", 3, 2)], normal(35, 1, 1) + normal(35, 3, 2))
# SGR: releases with "m", wheel releases left out, columns beyond 222.
mousecase(r"\033[?1000h\033[?1006h", [("move", 230, 1), ("click", 1), ("click", 5)],
          b"\033[<0;231;2M\033[<0;231;2m\033[<65;231;2M", geometry="240x4")
mousecase(r"\033[?1000h", [("move", 230, 1), ("click", 1)], b"", geometry="240x4")
# SGR motion: the button's code plus 32; the release names the button.
mousecase(r"\033[?1002h\033[?1006h", [("move", 1, 1), ("mousedown", 3), ("move", 2, 1), ("mouseup", 3)],
          b"\033[<2;2;2M\033[<34;3;2M\033[<2;3;2m")
# Turning a mouse mode off leaves none on.
mousecase(r"\033[?1000h\033[?1000l", [("move", 2, 2), ("click", 1)], b"")
# Without mouse modes the wheel sends Ctrl-Y and Ctrl-E.
mousecase("", [("move", 2, 2), ("click", 4), ("click", 5)], b"\031\005")

# Selection: a drag, a double click (word) and a triple click (line) each
# become PRIMARY, which the middle button pastes (LF sent as CR).
text = r"one two three\nfour five\n"
lumo = recorder(before="printf '%s'; " % text)
settle()
xdo(lumo, [("move", 4, 0), ("mousedown", 1), ("move", 6, 0), ("mouseup", 1), ("click", 2)])
check(arrived(lumo, b"two") == b"two", "drag pasted: %r" % read_file(lumo.rec))
settle()
xdo(lumo, [("move", 6, 1), ("click", 1), ("click", 1), ("move", 0, 5), ("click", 2)])
check(arrived(lumo, b"twofive") == b"twofive", "double click pasted: %r" % read_file(lumo.rec))
settle()
xdo(lumo, [("move", 10, 0), ("click", "--repeat", 3, "--delay", 40, 1), ("move", 0, 5), ("click", 2)])
want = b"twofiveone two three\r"
check(arrived(lumo, want) == want, "triple click pasted: %r" % read_file(lumo.rec))
lumo.close()

# Rectangular selection with Alt, printed by the Print key to the -o file;
# Ctrl+Print first stops copying what the child writes.
lumo = recorder(before=r"printf 'abcdef\nghijkl\nmnopqr\n'; ")
size = len(read_file(lumo.out))
settle()
xdo(lumo, [("key", "ctrl+Print"), ("move", 1, 0), ("keydown", "alt"), ("mousedown", 1), ("move", 2, 2),
           ("mouseup", 1), ("keyup", "alt"), ("key", "Print")])
printed = lambda: (read_file(lumo.out) or b"")[size:]
check(wait_for(lambda: printed() == b"bc\nhi\nno"), "rectangle: %r" % printed())
# Shift+Print: the whole screen.
size = len(read_file(lumo.out))
display.x(["xdotool", "key", "shift+Print"])
want = b"abcdef\nghijkl\nmnopqr\nREADY\n\n\n"
check(wait_for(lambda: printed() == want), "print all: %r" % printed())
# Ctrl+Shift+C copies PRIMARY to CLIPBOARD, Ctrl+Shift+V pastes it;
# Shift+Insert pastes PRIMARY.
display.x(["xdotool", "key", "ctrl+shift+c", "ctrl+shift+v", "shift+Insert"])
want = b"bc\rhi\rnobc\rhi\rno"
check(arrived(lumo, want) == want, "clipboard and primary paste: %r" % read_file(lumo.rec))
lumo.close()

# Bracketed paste wraps what is pasted.
lumo = recorder(r"\033[?2004h", before=r"printf 'word\n'; ")
settle()
xdo(lumo, [("move", 1, 0), ("click", 1), ("click", 1), ("click", 2)])
want = b"\033[200~word\033[201~"
check(arrived(lumo, want) == want, "bracketed paste: %r" % read_file(lumo.rec))
lumo.close()

# With mouse reports on, Shift+click selects instead of reporting.
lumo = recorder(r"\033[?1000h", before=r"printf 'alpha beta\n'; ")
settle()
xdo(lumo, [("keydown", "shift"), ("move", 7, 0), ("click", 1), ("click", 1), ("keyup", "shift"),
           ("key", "shift+Insert")])
check(arrived(lumo, b"beta") == b"beta", "shift+click under mouse reports: %r" % read_file(lumo.rec))
lumo.close()

# History: Shift+Prior scrolls back a screen less one line, Shift+wheel one
# line, Shift+Next forward again; the view's top line, selected by a triple
# click, shows where the view is (printed by the Print key).
lumo = recorder(before=r"i=1; while [ $i -le 40 ]; do echo L$i; i=$((i+1)); done; ")
size = len(read_file(lumo.out))
settle()


def viewtop(actions):
    global size
    size = len(read_file(lumo.out))
    xdo(lumo, actions + [("move", 0, 0), ("click", "--repeat", 3, "--delay", 40, 1), ("key", "Print")])
    wait_for(lambda: re.search(rb"L\d+\n$", read_file(lumo.out)[size:]))
    found = re.search(rb"L\d+\n$", read_file(lumo.out)[size:])
    settle()
    return found.group(0) if found else read_file(lumo.out)[size:]


# The screen shows L37 to L40, READY and the cursor's line.
check(viewtop([]) == b"L37\n", "bottom view: %r" % read_file(lumo.out)[size:])
check(viewtop([("key", "shift+Prior")]) == b"L32\n", "Shift+Prior: %r" % read_file(lumo.out)[size:])
check(viewtop([("keydown", "shift"), ("click", 4), ("click", 4), ("keyup", "shift")]) == b"L30\n",
      "Shift+wheel up: %r" % read_file(lumo.out)[size:])
check(viewtop([("keydown", "shift"), ("click", 5), ("keyup", "shift")]) == b"L31\n",
      "Shift+wheel down: %r" % read_file(lumo.out)[size:])
check(viewtop([("key", "shift+Next")]) == b"L36\n", "Shift+Next: %r" % read_file(lumo.out)[size:])
lumo.close()

# Zoom: Ctrl+Shift+Prior grows the cells, Ctrl+Shift+Next shrinks them back,
# Ctrl+Shift+Home returns to the size at start.
lumo = recorder()
start = cellsize(lumo)
display.x(["xdotool", "key", "ctrl+shift+Prior", "ctrl+shift+Prior"])
bigger = wait_for(lambda: cellsize(lumo)[1] > start[1] + 1 and cellsize(lumo))
check(bool(bigger), "zoom in: cells %r from %r" % (cellsize(lumo), start))
display.x(["xdotool", "key", "ctrl+shift+Next"])
check(wait_for(lambda: start[1] < cellsize(lumo)[1] < (bigger or start)[1]), "zoom out: %r" % (cellsize(lumo),))
display.x(["xdotool", "key", "ctrl+shift+Home"])
check(wait_for(lambda: cellsize(lumo) == start), "zoom reset: %r" % (cellsize(lumo),))
check(lumo.proc.poll() is None, "zoom: lumo ended")
lumo.close()

display.close()
finish()
