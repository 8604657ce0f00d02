import sys
from harness import case

USAGE = "usage: tee [-ai] [file ...]\n"

# Sends SIGINT to tee while it waits for input, then feeds it; prints how it ended.
INTERRUPT = r"""
import os, signal, subprocess, sys, time
p = subprocess.Popen(sys.argv[1:], executable=os.environ["KOREL_BOX"], stdin=subprocess.PIPE)
time.sleep(0.3)
p.send_signal(signal.SIGINT)
time.sleep(0.2)
try:
    p.stdin.write(b"data\n")
    p.stdin.close()
except BrokenPipeError:
    pass
print("status", p.wait(), flush=True)
"""


def sh(script, **kw):
    """A shell line with the box linked as ./tee (so messages say ./tee)."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" tee && ' + script], binary="/bin/sh", **kw)


def interrupted(args, **kw):
    return case(["python3", "-c", INTERRUPT] + args, binary=sys.executable, **kw)


CASES = [
    case(["tee"], stdin="a\nb\n", stdout="a\nb\n"),
    case(["tee", "x", "y"], stdin="data\n", stdout="data\n", after={"x": "data\n", "y": "data\n"}),
    case(["tee", "x"], stdin="new", files={"x": "old content"}, stdout="new", after={"x": "new"}),
    case(["tee", "-a", "x", "y"], stdin="more\n", files={"x": "old\n"}, stdout="more\n",
         after={"x": "old\nmore\n", "y": "more\n"}),
    case(["tee", "-ai", "x"], stdin="z", files={"x": "a"}, stdout="z", after={"x": "az"}),
    # Every file is truncated before anything is read, even with no input at all.
    case(["tee", "x"], stdin="", files={"x": "old"}, after={"x": ""}),
    case(["tee", "-"], stdin="d", stdout="d", after={"-": "d"}),
    case(["tee", "--", "-a"], stdin="d", stdout="d", after={"-a": "d"}),
    case(["tee", "-x"], stdin="d", stderr=USAGE, status=1),
    # A file that cannot be opened does not stop the others.
    case(["tee", "x", "nodir/y", "z"], stdin="data\n", stdout="data\n",
         stderr="tee: open nodir/y: No such file or directory\n", status=1,
         after={"x": "data\n", "z": "data\n", "nodir/y": None}),
    case(["tee", "ro", "w"], stdin="data\n", files={"ro": {"data": "keep", "mode": 0o444}},
         user="korel-test", stdout="data\n", stderr="tee: open ro: Permission denied\n",
         status=1, after={"ro": "keep", "w": "data\n"}),
    # A target whose write fails is given up; the others go on.
    case(["tee", "/dev/full", "x"], stdin="data\n", stdout="data\n",
         stderr="tee: write /dev/full: No space left on device\n", status=1, after={"x": "data\n"}),
    case(["tee", "x"], stdin="data\n", stdout_file="/dev/full",
         stderr="tee: write <stdout>: No space left on device\n", status=1, after={"x": "data\n"}),
    case(["tee", "x"], stdin=b"\0\xff" * 100000, stdout=b"\0\xff" * 100000,
         after={"x": b"\0\xff" * 100000}),
    # A read error on standard input ends the copy; what came before is kept.
    sh("./tee x < .", stderr="./tee: read <stdin>: Is a directory\n", status=1, after={"x": ""}),
    # With standard output closed, the file does not take its place.
    sh("printf data | ./tee x >&-", stderr="./tee: write <stdout>: Bad file descriptor\n",
       status=1, after={"x": "data"}),
    # -i ignores SIGINT; without it the signal ends tee.
    interrupted(["tee", "-i", "x"], stdout="data\nstatus 0\n", after={"x": "data\n"}),
    interrupted(["tee", "x"], stdout="status -2\n", after={"x": ""}),
]
