"""Run one box utility with a system log of its own and print what reached it.

Run inside a mount namespace of its own (unshare -m): a tmpfs with the few
devices a utility needs is moved onto /dev, a datagram socket is bound at
/dev/log, and the utility runs with the arguments given:

    unshare -m python3 logsink.py logger -p user.info text

Its standard output and error pass through; then each record that arrived is
printed as "record: " and the Python literal of its bytes, the time stamp after
the priority taken out. With LOGSINK_WITHIN=seconds it prints instead only
whether the utility ended within that time ("in time" or "slow: seconds").
LOGSINK_STDIN=path gives the utility that file (a directory too) as its input.
"""

import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time


def privatedev():
    root = tempfile.mkdtemp(prefix="korel-logdev-")
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", root], check=True)
    for name in ("null", "zero", "full", "random", "urandom", "tty"):
        open(os.path.join(root, name), "w").close()
        subprocess.run(["mount", "--bind", "/dev/" + name, os.path.join(root, name)], check=True)
    os.mkdir(os.path.join(root, "pts"))
    subprocess.run(["mount", "--bind", "/dev/pts", os.path.join(root, "pts")], check=True)
    subprocess.run(["mount", "--move", root, "/dev"], check=True)
    os.rmdir(root)


def main():
    privatedev()
    sink = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sink.bind("/dev/log")
    records = []
    done = threading.Event()

    # Records are taken while the utility runs: a full socket would block its sender.
    def receive():
        sink.settimeout(0.05)
        while True:
            try:
                records.append(sink.recv(65536))
            except socket.timeout:
                if done.is_set():
                    return

    reader = threading.Thread(target=receive)
    reader.start()
    started = time.monotonic()
    try:
        stdin = None
        if os.environ.get("LOGSINK_STDIN"):
            stdin = os.open(os.environ["LOGSINK_STDIN"], os.O_RDONLY)
        proc = subprocess.run([os.environ["KOREL_BOX"]] + sys.argv[1:], stdin=stdin)
        took = time.monotonic() - started
    finally:
        # Every record was queued before the sender returned; the reader drains them.
        done.set()
        reader.join()
    sys.stdout.flush()
    within = os.environ.get("LOGSINK_WITHIN")
    if within:
        print("in time" if took < float(within) else f"slow: {took:.2f}")
        return proc.returncode
    stamp = re.compile(rb"^(<[0-9]+>)[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} ")
    for record in records:
        print("record:", repr(stamp.sub(rb"\1", record)))
    return proc.returncode


if __name__ == "__main__":
    sys.exit(main())
