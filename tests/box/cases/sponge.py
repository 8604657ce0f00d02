import os
import sys

from harness import case, Pattern

USAGE = "usage: sponge file\n"
# Marks the input of each case, unique to this run: the dynamic and the static box
# run these cases at the same time, and kept files all land in /tmp.
RUN = f"korel-sponge-{os.getpid()}"
KEPT = r"sponge: the input is kept in /tmp/sponge-[A-Za-z0-9]{6}\n"


def sh(script, **kw):
    """A shell line with the box linked as ./cat and ./sponge."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" cat && ln -s "$KOREL_BOX" sponge && ' + script],
                binary="/bin/sh", **kw)


def kept(mark):
    """The kept temporary file holds the input; remove it after checking."""
    return f'f=$(grep -ls {mark} /tmp/sponge-*); [ -n "$f" ] && rm -f $f'


def gone(mark):
    return f'[ -z "$(grep -ls {mark} /tmp/sponge-*)" ]'


# Starts sponge on a pipe that stays open, waits (bounded) for its temporary
# file, ends it with SIGTERM and checks that no name of that file remains.
KILLED = """
import os, signal, subprocess, sys, time
p = subprocess.Popen([os.environ["KOREL_BOX"], "sponge", "out"], stdin=subprocess.PIPE)
p.stdin.write(b"partial input\\n" * 1000)
p.stdin.flush()
held = None
deadline = time.monotonic() + 10
while held is None and time.monotonic() < deadline:
    for fd in os.listdir(f"/proc/{p.pid}/fd"):
        try:
            target = os.readlink(f"/proc/{p.pid}/fd/{fd}")
            if target.startswith("/tmp/"):
                # Held open here too, so its inode number cannot pass to another
                # file (another sponge's) once this sponge is gone.
                keep = os.open(f"/proc/{p.pid}/fd/{fd}", os.O_RDONLY)
                held, st = target, os.fstat(keep)
        except OSError:
            continue
    time.sleep(0.01)
p.send_signal(signal.SIGTERM)
p.wait()
if held is None:
    sys.exit("no temporary file seen")
if not held.endswith(" (deleted)") or os.path.exists(held):
    sys.exit("named while soaking: " + held)
for n in os.listdir("/tmp"):
    try:
        if n.startswith("sponge-") and os.path.samestat(os.stat("/tmp/" + n), st):
            sys.exit("left behind: /tmp/" + n)
    except OSError:
        pass
print("ok")
"""

CASES = [
    case(["sponge", "out"], stdin=f"{RUN}-ok\n", after={"out": f"{RUN}-ok\n"},
         check=gone(f"{RUN}-ok")),
    case(["sponge", "out"], stdin="short", files={"out": "a much longer old content"},
         after={"out": "short"}),
    case(["sponge", "out"], stdin="", files={"out": "old"}, after={"out": ""}),
    case(["sponge", "out"], stdin=bytes(range(256)) * 2000, after={"out": bytes(range(256)) * 2000}),
    case(["sponge", "--", "-x"], stdin="d", after={"-x": "d"}),
    case(["sponge"], stdin="d", stderr=USAGE, status=1),
    case(["sponge", "a", "b"], stdin="d", stderr=USAGE, status=1, after={"a": None, "b": None}),
    case(["sponge", "-x", "a"], stdin="d", stderr=USAGE, status=1, after={"a": None}),
    # The whole input is read before the target is truncated.
    sh("./cat f f | ./sponge f", files={"f": "line\n"}, after={"f": "line\nline\n"}),
    # Rewritten in place: a hard link sees the new content, the mode stays.
    case(["sponge", "f"], stdin="new\n", files={"f": {"data": "old\n", "mode": 0o640}},
         setup="ln f g", after={"f": "new\n", "g": "new\n"},
         check='[ "$(stat -c %a f)" = 640 ]'),
    # A target that cannot be created: the input is kept in the temporary file.
    case(["sponge", "nodir/f"], stdin=f"{RUN}-kept-1\n",
         stderr=Pattern("sponge: creat nodir/f: No such file or directory\n" + KEPT),
         status=1, check=kept(f"{RUN}-kept-1")),
    # A copy into the target that fails keeps the temporary file too.
    case(["sponge", "/dev/full"], stdin=f"{RUN}-kept-2\n",
         stderr=Pattern("sponge: write /dev/full: No space left on device\n" + KEPT),
         status=1, check=kept(f"{RUN}-kept-2")),
    case(["sponge", "ro"], stdin=f"{RUN}-kept-3\n", files={"ro": {"data": "keep", "mode": 0o444}},
         user="korel-test", stderr=Pattern("sponge: creat ro: Permission denied\n" + KEPT),
         status=1, after={"ro": "keep"}, check=kept(f"{RUN}-kept-3")),
    # Killed while it soaks, sponge leaves nothing in /tmp: until the rewrite of
    # the target begins, the soaked input has no name.
    case(["python3", "-c", KILLED], binary=sys.executable, stdout="ok\n"),
    # Nothing to keep when standard input cannot be read; the target is left alone.
    case(["sponge", "out"], stdin_closed=True, files={"out": "keep"},
         stderr="sponge: read <stdin>: Bad file descriptor\n", status=1, after={"out": "keep"}),
]
