"""lumo and the X selections: what another client reads from PRIMARY and
CLIPBOARD (the text, the TARGETS answer), and pasting another client's text
into the child: bracketed, long, and in incremental pieces."""

import os
import shutil
import subprocess
import sys
import time

from lumotest import Display, Lumo, SLOW, check, finish, read_file, wait_for, cellsize, scratch

if shutil.which("xclip") is None:
    print("xclip is not installed")
    sys.exit(0)

display = Display(64)
tmp = scratch("lumo-selection-")
FONT = "DejaVu Sans Mono:pixelsize=14"
runs = 0


def recorder(modes="", before=""):
    global runs
    runs += 1
    rec = os.path.join(tmp, "rec%d" % runs)
    out = os.path.join(tmp, "out%d" % runs)
    script = ("%sprintf '%s'; stty raw -echo; printf 'READY\\n'; timeout --foreground %d cat > %s"
              % (before, modes, 30 * SLOW, rec))
    lumo = Lumo(display, ["-f", FONT, "-g", "40x4", "-o", out, "sh", "-c", script])
    lumo.rec = rec
    check(lumo.find_window() is not None, "no window")
    lumo.cw, lumo.ch = cellsize(lumo)
    check(wait_for(lambda: b"READY" in (read_file(out) or b"")), "child not ready")
    return lumo


def pointer(lumo, col, row):
    info = lumo.info()
    return [str(info["Absolute upper-left X"] + 1 + col * lumo.cw + lumo.cw // 2),
            str(info["Absolute upper-left Y"] + 1 + row * lumo.ch + lumo.ch // 2)]


def xclip(*args):
    return subprocess.run(["xclip"] + list(args), env=display.env(), capture_output=True, timeout=10 * SLOW)


def paste(lumo, data, want):
    """Another client (xclip, in the foreground) owns PRIMARY with data; the
    middle button pastes it."""
    server = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "primary"], env=display.env(),
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server.stdin.write(data)
    server.stdin.close()
    check(wait_for(lambda: xclip("-o", "-selection", "primary", "-t", "TARGETS").returncode == 0),
          "xclip never owned PRIMARY")
    display.x(["xdotool", "mousemove"] + pointer(lumo, 1, 1) + ["click", "2"])
    wait_for(lambda: read_file(lumo.rec) == want, timeout=10)
    server.kill()
    server.wait()
    return read_file(lumo.rec)


# Another client's text pasted: LF goes out as CR; bracketed paste wraps a
# text read in several pieces once.
text = b"".join(b"%04d abcdefghij\n" % i for i in range(200))
lumo = recorder(r"\033[?2004h")
want = b"\033[200~" + text.replace(b"\n", b"\r") + b"\033[201~"
got = paste(lumo, text, want)
check(got == want, "bracketed paste of %d bytes: %r" % (len(text), (got or b"")[:80]))
# An end marker inside the text cannot end the bracket: escapes are dropped.
lumo = recorder(r"\033[?2004h")
want = b"\033[200~a[201~\rrm -rf x\033[201~"
got = paste(lumo, b"a\033[201~\nrm -rf x", want)
check(got == want, "escape inside a bracketed paste: %r" % got)
lumo.close()
# Escapes dropped from a text read in several pieces leave the later pieces
# where they were: nothing is read twice.
lumo = recorder(r"\033[?2004h")
text = b"A" * 1000 + b"\033" * 20 + b"".join(b"%05d," % i for i in range(500))
want = b"\033[200~" + text.replace(b"\033", b"") + b"\033[201~"
got = paste(lumo, text, want)
check(got == want, "escapes in a bracketed paste of several pieces: %d bytes, want %d" % (len(got or b""), len(want)))
lumo.close()

# A long text is read in many pieces and arrives whole.
big = b"".join(b"%07d\n" % i for i in range(50000))
lumo = recorder()
got = paste(lumo, big, big.replace(b"\n", b"\r"))
check(got == big.replace(b"\n", b"\r"), "long paste: %d bytes of %d" % (len(got or b""), len(big)))
lumo.close()

# Incremental transfer: every piece arrives; with bracketed paste each piece
# is wrapped on its own, the closing empty piece too.
INCRSERVER = os.environ.get("LUMO_INCRSERVER")
if INCRSERVER:
    pieces = [b"%04d" % i * 500 for i in range(3)]  # 2000 bytes each: read in two requests
    for modes, want in (("", b"".join(pieces)),
                        (r"\033[?2004h", b"".join(b"\033[200~" + p + b"\033[201~" for p in pieces + [b""]))):
        lumo = recorder(modes)
        server = subprocess.Popen([INCRSERVER, "2000"], env=display.env(), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        server.stdin.write(b"".join(pieces))
        server.stdin.close()
        check(server.stdout.readline() == b"owned\n", "incremental server did not start")
        display.x(["xdotool", "mousemove"] + pointer(lumo, 1, 1) + ["click", "2"])
        wait_for(lambda: read_file(lumo.rec) == want)
        check(read_file(lumo.rec) == want, "incremental paste %r: %r" % (modes, (read_file(lumo.rec) or b"")[:60]))
        try:
            server.wait(5 * SLOW)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
            check(False, "incremental server never saw the end")
        lumo.close()

# lumo as the owner: a double-clicked word is PRIMARY; TARGETS names the
# paste target; Ctrl+Shift+C makes it CLIPBOARD as well.
lumo = recorder(before=r"printf 'some words here\n'; ")
time.sleep(0.65)  # the first clicks after start would snap to a line
display.x(["xdotool", "windowfocus", "--sync", str(lumo.window), "mousemove"] + pointer(lumo, 6, 0)
          + ["click", "1", "click", "1"])
check(wait_for(lambda: xclip("-o", "-selection", "primary").stdout == b"words"),
      "PRIMARY read by another client: %r" % xclip("-o", "-selection", "primary").stdout)
targets = xclip("-o", "-selection", "primary", "-t", "TARGETS").stdout
check(targets.strip() == b"UTF8_STRING", "TARGETS: %r" % targets)
display.x(["xdotool", "key", "ctrl+shift+c"])
check(wait_for(lambda: xclip("-o", "-selection", "clipboard").stdout == b"words"),
      "CLIPBOARD read by another client: %r" % xclip("-o", "-selection", "clipboard").stdout)
lumo.close()

# A line wrapped at a blank copies as one line, the blank kept; a hard break
# at the same place still ends the copy with a newline.
for name, printed, row, want in [
    ("soft wrap at a blank", "0" * 79 + " bcd", 1, b"0" * 79 + b" bcd\n"),
    ("hard break after a blank", "0" * 79 + " \\r\\nbcd", 0, b"0" * 79 + b"\n"),
]:
    out = os.path.join(tmp, "wrap-" + name.replace(" ", "-"))
    lumo = Lumo(display, ["-f", FONT, "-g", "80x4", "-o", out, "sh", "-c",
                          "printf '%s\\nREADY\\n'; sleep %d" % (printed, 30 * SLOW)])
    check(lumo.find_window() is not None, "%s: no window" % name)
    lumo.cw, lumo.ch = cellsize(lumo)
    check(wait_for(lambda: b"READY" in (read_file(out) or b"")), "%s: child not ready" % name)
    time.sleep(0.65)  # the first clicks after start would snap to a line
    display.x(["xdotool", "mousemove"] + pointer(lumo, 3, row) + ["click", "--repeat", "3", "--delay", "40", "1"])
    check(wait_for(lambda: xclip("-o", "-selection", "primary").stdout == want),
          "%s: PRIMARY %r" % (name, xclip("-o", "-selection", "primary").stdout))
    lumo.close()

display.close()
shutil.rmtree(tmp, ignore_errors=True)
finish()
