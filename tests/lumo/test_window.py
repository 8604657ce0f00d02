"""lumo's window: its properties and size hints, titles, geometry, resizing
told to the child, typed text, and closing through the window manager."""

import os
import re
import subprocess
import time

from lumotest import SLOW, XCLIENT, Display, Lumo, check, finish, read_file, wait_for, scratch

display = Display(41, size="1024x768x24")
tmp = scratch("lumo-window-")


def hints(lumo):
    """WM_NORMAL_HINTS as a dict of the lines xprop prints."""
    text = lumo.prop("WM_NORMAL_HINTS")
    values = {}
    for line in text.splitlines()[1:]:
        key, _, value = line.strip().partition(":")
        values[key.strip()] = value.strip()
    return values


def pair(text):
    return tuple(int(n) for n in re.findall(r"-?\d+", text))


# A long-lived child that the test ends itself.
WAIT = ["sh", "-c", "sleep 30"]

lumo = Lumo(display, WAIT)
check(lumo.find_window() is not None, "default: no window")
check(lumo.prop("WM_CLASS") == 'WM_CLASS(STRING) = "lumo-256color", "lumo-256color"', "default class %r"
      % lumo.prop("WM_CLASS"))
check(lumo.prop("WM_NAME") == 'WM_NAME(UTF8_STRING) = "sh"', "default title: %r" % lumo.prop("WM_NAME"))
check(lumo.prop("_NET_WM_NAME") == '_NET_WM_NAME(UTF8_STRING) = "sh"', "_NET_WM_NAME %r" % lumo.prop("_NET_WM_NAME"))
check(lumo.prop("_NET_WM_PID") == "_NET_WM_PID(CARDINAL) = %d" % lumo.proc.pid, "pid %r" % lumo.prop("_NET_WM_PID"))
check("WM_DELETE_WINDOW" in lumo.prop("WM_PROTOCOLS"), "protocols %r" % lumo.prop("WM_PROTOCOLS"))
check("Client accepts input or input focus: True" in lumo.prop("WM_HINTS"), "WM hints %r" % lumo.prop("WM_HINTS"))
h = hints(lumo)
cw, ch = pair(h.get("program specified resize increment", "0 by 0"))
check(cw > 0 and ch > 0, "resize increments %r" % h)
check(pair(h.get("program specified base size", "")) == (2, 2), "base size %r" % h)
check(pair(h.get("program specified minimum size", "")) == (cw + 2, ch + 2), "minimum size %r" % h)
check("program specified maximum size" not in h, "maximum size without -i %r" % h)
check("window gravity" not in h, "gravity without a position %r" % h)
info = lumo.info()
check((info.get("Width"), info.get("Height")) == (80 * cw + 2, 24 * ch + 2), "80x24 window %r" % info)
check(pair(h.get("program specified size", "")) == (80 * cw + 2, 24 * ch + 2), "program size %r" % h)

# A client message of another type never closes the window.
subprocess.run([XCLIENT, "other", str(lumo.window)], env=display.env(), check=True)
time.sleep(0.3)
check(lumo.proc.poll() is None, "a foreign client message closed lumo")
lumo.close()

# Names, class, title and a fixed size from the command line.
lumo = Lumo(display, ["-c", "Klass", "-n", "inst", "-t", "Given title", "-i"] + WAIT)
lumo.find_window()
check(lumo.prop("WM_CLASS") == 'WM_CLASS(STRING) = "inst", "Klass"', "-c -n: %r" % lumo.prop("WM_CLASS"))
check(lumo.prop("WM_NAME") == 'WM_NAME(UTF8_STRING) = "Given title"', "-t: %r" % lumo.prop("WM_NAME"))
h = hints(lumo)
size = (80 * cw + 2, 24 * ch + 2)
check(pair(h.get("program specified minimum size", "")) == size and
      pair(h.get("program specified maximum size", "")) == size, "-i: %r" % h)
lumo.close()
lumo = Lumo(display, ["-T", "Other"] + WAIT)
lumo.find_window()
check(lumo.prop("WM_NAME") == 'WM_NAME(UTF8_STRING) = "Other"', "-T: %r" % lumo.prop("WM_NAME"))
lumo.close()

# -g: size in cells, position in pixels, negative forms from the far edges.
for geometry, gravity, where in [
    ("100x30+10+20", "NorthWest", lambda w: (10, 20)),
    ("100x30-0-0", "SouthEast", lambda w: (1024 - 100 * cw - 4, 768 - 30 * ch - 4)),
    ("20x5-7+3", "NorthEast", lambda w: (1024 - 20 * cw - 4 - 7, 3)),
    ("40x10+5-7", "SouthWest", lambda w: (5, 768 - 10 * ch - 4 - 7)),
    ("40x10-3+9", "NorthEast", lambda w: (1024 - 40 * cw - 4 - 3, 9)),
]:
    lumo = Lumo(display, ["-g", geometry] + WAIT)
    lumo.find_window()
    info = lumo.info()
    cols, rows = pair(geometry.split("+")[0].split("-")[0])
    check((info.get("Width"), info.get("Height")) == (cols * cw + 2, rows * ch + 2), "-g %s size %r" % (geometry, info))
    check((info.get("Absolute upper-left X"), info.get("Absolute upper-left Y")) == where(info),
          "-g %s position %r" % (geometry, info))
    h = hints(lumo)
    check(h.get("window gravity") == gravity and "user specified location" in h, "-g %s hints %r" % (geometry, h))
    # A window manager that honours the hints places it where lumo put it.
    check(pair(h.get("user specified location", "")) == where(info), "-g %s hinted location %r" % (geometry, h))
    lumo.close()

# A large font: its 95 ASCII advances together are more than one 16-bit
# measurement holds, and its cells still come out at its size.
lumo = Lumo(display, ["-g", "3x1", "-f", "DejaVu Sans Mono:pixelsize=600"] + WAIT)
check(lumo.find_window() is not None, "large font: no window, stderr %r" % lumo.stderr())
big = pair(hints(lumo).get("program specified resize increment", "0 by 0"))
check(len(big) == 2 and 340 <= big[0] <= 380 and big[1] >= 600, "large font: cell %r" % (big,))
lumo.close()

# The title set by the child, both titles and the window title alone.
lumo = Lumo(display, ["sh", "-c", r"printf '\033]0;first title\007'; sleep 1; printf '\033]2;second;x\007'; sleep 30"])
lumo.find_window()
check(wait_for(lambda: lumo.prop("WM_NAME") == 'WM_NAME(UTF8_STRING) = "first title"'),
      "OSC 0 title: %r" % lumo.prop("WM_NAME"))
check(lumo.prop("WM_ICON_NAME") == 'WM_ICON_NAME(UTF8_STRING) = "first title"', "OSC 0 icon: %r"
      % lumo.prop("WM_ICON_NAME"))
check(wait_for(lambda: lumo.prop("_NET_WM_NAME") == '_NET_WM_NAME(UTF8_STRING) = "second"'),
      "OSC 2 title: %r" % lumo.prop("_NET_WM_NAME"))
check(lumo.prop("_NET_WM_ICON_NAME") == '_NET_WM_ICON_NAME(UTF8_STRING) = "first title"',
      "OSC 2 leaves the icon: %r" % lumo.prop("_NET_WM_ICON_NAME"))
lumo.close()

# A new window size reaches the child as rows and columns; typed text reaches it too.
sizes = os.path.join(tmp, "sizes")
typed = os.path.join(tmp, "typed")
script = ('stty size > %s; trap "stty size >> %s" WINCH; until read line; do :; done; echo "$line" > %s'
          % (sizes, sizes, typed))
# A key of its own for the non-ASCII letter, so that xdotool need not remap
# one while lumo reads it.
display.x(["xmodmap", "-e", "keycode 255 = odiaeresis"])
lumo = Lumo(display, ["sh", "-c", script])
lumo.find_window()
# The child is never told 0 by 0, even when it asks before the first resize.
check(wait_for(lambda: (read_file(sizes) or b"").startswith(b"24 80\n")), "start size: %r" % read_file(sizes))
display.x(["xdotool", "windowsize", str(lumo.window), str(50 * cw + 2 + cw // 2), str(10 * ch + 2)])
check(wait_for(lambda: (read_file(sizes) or b"").endswith(b"10 50\n")), "resized: %r" % read_file(sizes))
display.x(["xdotool", "windowfocus", "--sync", str(lumo.window)])
display.x(["xdotool", "type", "--delay", "5", "hello wörld"])
display.x(["xdotool", "key", "Return"])
check(wait_for(lambda: read_file(typed) == "hello wörld\n".encode()), "typed: %r" % read_file(typed))
check(lumo.wait() == 0, "typed: status")
lumo.close()

# A child whose window never changes size is never told of a change: it
# starts with the pixel sizes already set, and each zoom step is one change.
winch = os.path.join(tmp, "winch")
pixels = os.path.join(tmp, "pixels")
probe = ("import fcntl, struct, termios; "
         "print(*struct.unpack('4H', fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))")
script = ("python3 -c \"%s\" > %s; trap 'stty size >> %s' WINCH; echo ready >> %s; while :; do sleep 0.05; done"
          % (probe, pixels, winch, winch))
lumo = Lumo(display, ["-g", "40x10", "sh", "-c", script])
lumo.find_window()
check(wait_for(lambda: read_file(winch) == b"ready\n"), "winch: child not ready %r" % read_file(winch))
seen = pair((read_file(pixels) or b"").decode())
check(seen == (10, 40, 40 * cw, 10 * ch), "winch: size at start %r" % (seen,))
time.sleep(0.5)
check(read_file(winch) == b"ready\n", "winch: a change that never happened %r" % read_file(winch))
display.x(["xdotool", "windowfocus", "--sync", str(lumo.window)])
for step in (1, 2):
    display.x(["xdotool", "key", "ctrl+shift+Prior"])
    check(wait_for(lambda: (read_file(winch) or b"").count(b"\n") == 1 + step),
          "winch: zoom step %d %r" % (step, read_file(winch)))
    time.sleep(0.3)
lines = (read_file(winch) or b"").splitlines()
check(len(lines) == 3 and lines[1] != b"10 40" and lines[1] != lines[2], "winch: after zooming %r" % lines)
lumo.close()

# The bell sets the urgency hint while the window has no focus, and focus
# clears it; a long burst of bells is read as fast as other text.
display.x(["xdotool", "mousemove", "1000", "700"])
lumo = Lumo(display, ["-g", "20x2+100+100", "sh", "-c",
                      "sleep 0.5; head -c 200000 /dev/zero | tr '\\0' '\\a'; printf '\\033]2;rung\\007'; sleep 30"])
lumo.find_window()
started = time.time()
check(wait_for(lambda: "rung" in lumo.prop("WM_NAME"), timeout=20), "bells: never all read")
check(time.time() - started < 3 * SLOW, "bells: 200000 took %.1f s" % (time.time() - started))
check("urgency hint bit is set" in lumo.prop("WM_HINTS"), "bell unfocused: %r" % lumo.prop("WM_HINTS"))
display.x(["xdotool", "windowfocus", "--sync", str(lumo.window)])
check(wait_for(lambda: "urgency" not in lumo.prop("WM_HINTS")), "focus: urgency kept %r" % lumo.prop("WM_HINTS"))
lumo.close()

# Closing through the window manager hangs up the child and exits with 0.
hup = os.path.join(tmp, "hup")
lumo = Lumo(display, ["sh", "-c", "trap 'echo hup > %s; exit 0' HUP; while :; do sleep 0.05; done" % hup])
lumo.find_window()
time.sleep(0.2)
subprocess.run([XCLIENT, "delete", str(lumo.window)], env=display.env(), check=True)
check(lumo.wait() == 0, "WM_DELETE_WINDOW: status")
check(wait_for(lambda: read_file(hup) == b"hup\n"), "WM_DELETE_WINDOW: child not hung up")
lumo.close()

# Embedding with -w: the window is made inside the given one, and the
# embedder's focus messages decide between the block and the hollow cursor.
helper = subprocess.Popen([XCLIENT, "parent"], env=display.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          text=True)
parent = int(helper.stdout.readline())
lumo = Lumo(display, ["-w", hex(parent), "-f", "DejaVu Sans Mono:pixelsize=14", "sh", "-c", "printf ab; sleep 30"])
lumo.find_window()
tree = display.x(["xwininfo", "-children", "-id", str(parent)]).stdout
check(lumo.window is not None and hex(lumo.window) in tree, "-w: not a child of the embedder %r" % tree)
check(lumo.info().get("Absolute upper-left X") == 0, "-w: position %r" % lumo.info())


def cursor_pixels(focus):
    subprocess.run([XCLIENT, "xembed", str(lumo.window), str(focus)], env=display.env(), check=True)

    def pixels():
        shot = lumo.screenshot()
        x, y = 1 + 2 * cw14, 1
        return shot[y + ch14 // 2][x + cw14 // 2], shot[y][x]
    want = (204, 204, 204) if focus == 4 else (0, 0, 0)
    return wait_for(lambda: pixels()[0] == want and pixels()) or pixels()


sizes14 = [int(n) for n in re.findall(r"\d+", [l for l in lumo.prop("WM_NORMAL_HINTS").splitlines()
                                              if "resize increment" in l][0])]
cw14, ch14 = sizes14
middle, corner = cursor_pixels(4)
check(middle == (204, 204, 204), "XEMBED focus in: block cursor %r" % (middle,))
middle, corner = cursor_pixels(5)
check(middle == (0, 0, 0) and corner == (204, 204, 204), "XEMBED focus out: hollow cursor %r %r" % (middle, corner))
lumo.close()
helper.stdin.close()
helper.wait()

# A window to embed into that does not exist ends lumo at start-up.
lumo = Lumo(display, ["-w", "0x7ffffffe", "true"])
check(lumo.wait() == 1 and "BadWindow" in lumo.stderr(), "-w bad window: %r" % lumo.stderr())
lumo.close()

display.close()
finish()
