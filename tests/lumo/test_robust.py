"""lumo when things go wrong around it: closed standard descriptors, a child
that floods requests and reads no answers, its window destroyed by another
client."""

import os
import subprocess
import time

from lumotest import SANITIZED, SLOW, XCLIENT, Display, Lumo, check, finish, read_file, wait_for, scratch

display = Display(66)
tmp = scratch("lumo-robust-")


def rss(pid):
    """Resident memory in KiB, or None once the process is gone."""
    for line in (read_file("/proc/%d/status" % pid) or b"").decode().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return None


# Closed standard descriptors: a report about an unknown string sequence
# (which carries the sequence's text) goes nowhere near the child's input or
# the X connection, and lumo keeps drawing and serving its window.
crafted = os.path.join(tmp, "crafted")
with open(crafted, "wb") as f:
    f.write(b"look\033]999;x; touch %s/ran\007 here\n" % tmp.encode())
for name, closing in [("out and err closed", ">&- 2>&-"), ("err closed", "2>&-"), ("out closed", ">&-"),
                      ("in closed", "<&-")]:
    rec = os.path.join(tmp, "rec")
    script = ("cat %s; printf '\\033]2;shown\\007'; stty raw -echo; printf 'READY\\n'; "
              "timeout --foreground %d cat > %s" % (crafted, 30 * SLOW, rec))
    lumo = Lumo(display, ["sh", "-c", script], redirect=closing)
    proc = lumo.proc
    check(lumo.find_window() is not None, "%s: no window" % name)
    check(wait_for(lambda: "shown" in lumo.prop("WM_NAME")), "%s: title %r" % (name, lumo.prop("WM_NAME")))
    # Typed text still reaches the child, and nothing else did.
    display.x(["xdotool", "windowfocus", "--sync", str(lumo.window), "type", "typed"])
    check(wait_for(lambda: read_file(rec) == b"typed"), "%s: child's input %r" % (name, read_file(rec)))
    check(not os.path.exists(os.path.join(tmp, "ran")), "%s: the report ran a command" % name)
    check(proc.poll() is None, "%s: lumo ended" % name)
    lumo.close()
    os.unlink(rec)

# A serial line with standard input closed: the line alone carries what the
# child would get, never the X connection's requests.
bindir = os.path.join(tmp, "bin")
os.mkdir(bindir)
with open(os.path.join(bindir, "stty"), "w") as f:
    f.write("#!/bin/sh\nexit 0\n")
os.chmod(os.path.join(bindir, "stty"), 0o755)
master, slave = os.openpty()
lumo = Lumo(display, ["-T", "line", "-l", os.ttyname(slave)], env={"PATH": bindir + ":" + os.environ["PATH"]},
            redirect="<&-")
check(lumo.find_window() is not None and "line" in lumo.prop("WM_NAME"), "-l, stdin closed: no window")
os.set_blocking(master, False)
time.sleep(0.3)
try:
    leaked = os.read(master, 4096)
except BlockingIOError:
    leaked = b""
check(leaked == b"", "-l, stdin closed: the line got %r" % leaked[:40])
os.write(master, b"\033]2;from the line\007\n")
check(wait_for(lambda: "from the line" in lumo.prop("WM_NAME")), "-l, stdin closed: %r" % lumo.prop("WM_NAME"))
check(lumo.proc.poll() is None, "-l, stdin closed: lumo ended")
lumo.close()
os.close(slave)
os.close(master)

# A child that floods identification requests and reads none of the answers:
# lumo's memory stays bounded, and the window still answers the keyboard and
# the window manager.
FLOOD = ["sh", "-c", "yes \"$(printf '\\033[c')\""]
# In raw mode the terminal takes nothing more once its buffers are full, so
# answers and keys wait in lumo.
RAWFLOOD = ["sh", "-c", "stty raw -echo; yes \"$(printf '\\033[c')\""]
for how in ("ctrl+c", "close", "raw"):
    lumo = Lumo(display, ["-g", "40x5"] + (RAWFLOOD if how == "raw" else FLOOD))
    check(lumo.find_window() is not None, "flood: no window")
    time.sleep(1)
    start = rss(lumo.proc.pid) or 0
    time.sleep(3)
    grown = (rss(lumo.proc.pid) or 0) - start
    check(grown < (16000 if SANITIZED else 8000), "flood: lumo grew by %d KiB in 3 s" % grown)
    if how == "ctrl+c":
        display.x(["xdotool", "windowfocus", "--sync", str(lumo.window), "key", "ctrl+c"])
        status = lumo.wait(5)
        check(status == 1 and "child terminated due to signal 2" in lumo.stderr(),
              "flood: Ctrl-C %r %r" % (status, lumo.stderr()))
    else:
        if how == "raw":
            display.x(["xdotool", "windowfocus", "--sync", str(lumo.window), "type", "keys typed meanwhile"])
        subprocess.run([XCLIENT, "delete", str(lumo.window)], env=display.env(), check=True)
        check(lumo.wait(5) == 0, "flood (%s): the close message did not end lumo" % how)
    lumo.close()

# Another client destroys lumo's window: lumo ends as for a close, its child
# hung up.
hup = os.path.join(tmp, "hup")
lumo = Lumo(display, ["sh", "-c", "trap 'echo hup > %s; exit 0' HUP; echo ready > %s.ready; "
                      "while :; do sleep 0.05; done" % (hup, hup)])
check(lumo.find_window() is not None, "destroyed: no window")
check(wait_for(lambda: read_file(hup + ".ready") is not None), "destroyed: child not ready")
display.x(["xdotool", "windowclose", str(lumo.window)])
started = time.time()
status = lumo.wait(5)
check(status == 0 and time.time() - started < 1 * SLOW, "destroyed: status %r after %.1f s" %
      (status, time.time() - started))
check(wait_for(lambda: read_file(hup) == b"hup\n"), "destroyed: child not hung up")
lumo.close()

display.close()
finish()
