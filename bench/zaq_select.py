"""zaq's selection keys in a 90,000-entry directory, and p (copy here) of
10,000 files of 1 KiB against the bare xargs line it runs, typed into a shell.

Selection: a, then t r and a reload (^L), so that the selected paths lie in
another order than the listing, then A (invert, which empties the selection),
then a again; each key must be answered within a second.
Copy: the seconds zaq needs for p against the same copy run by
    xargs -0 sh -c 'cp -iRp "$0" "$@" . < /dev/tty' < SELECTION
in a shell in the same kind of tmux pane; the ratio should stay at or below 1.1.

    python3 bench/zaq_select.py build/filemanager/zaq
"""
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import korelbench  # noqa: E402

LIMIT = 1.0
COPY_FILES = 10_000
RUNS = 5     # copies, of which the medians are compared


class Pane:
    def __init__(self, command, home):
        self.socket = "zaq-select-%d-%d" % (os.getpid(), id(self))
        env = "HOME=%s LANG=C.UTF-8 TERM=tmux-256color XDG_CONFIG_HOME=" % home
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24",
                  "env %s %s; sleep 600" % (env, command))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def status(self):
        return self.tmux("capture-pane", "-p").rstrip("\n").split("\n")[-1]

    def wait(self, predicate, timeout=120):
        end = time.time() + timeout
        while time.time() < end:
            line = self.status()
            if predicate(line):
                return line
            time.sleep(0.002)
        raise RuntimeError("never matched, last %r" % self.status())

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def timed(pane, keys, predicate):
    start = time.perf_counter()
    pane.tmux("send-keys", *keys)
    pane.wait(predicate)
    return time.perf_counter() - start


def selection_keys(zaq):
    total = 90_000
    directory = korelbench.flat_directory(total)
    count = len(os.listdir(directory))
    home = tempfile.mkdtemp(prefix="zaq-select-home-")
    pane = Pane("%s %s" % (zaq, shlex.quote(directory)), home)
    results = []
    try:
        pane.wait(lambda s: s.startswith("1/%d " % count))
        results.append(("a", timed(pane, ["a"], lambda s: "+%d " % count in s)))
        pane.tmux("send-keys", "t", "r")
        pane.wait(lambda s: "+%d " % count in s and " R" in s)
        results.append(("^L", timed(pane, ["C-l"], lambda s: "+%d " % count in s)))
        results.append(("A", timed(pane, ["A"], lambda s: "/%d " % count in s and " +" not in s)))
        results.append(("a again", timed(pane, ["a"], lambda s: "+%d " % count in s)))
    finally:
        pane.close()
        subprocess.run(["rm", "-rf", home])
    return count, results


def copy_here(zaq):
    work = tempfile.mkdtemp(prefix="zaq-select-copy-")
    src = os.path.join(work, "src")
    os.mkdir(src)
    block = b"x" * 1024
    for i in range(COPY_FILES):
        with open(os.path.join(src, "f%05d" % i), "wb") as f:
            f.write(block)
    times = {}
    try:
        # zaq: select all, go to the destination through a bookmark, p.
        home = os.path.join(work, "home")
        os.mkdir(home)
        dest = os.path.join(work, "zaq-dest")
        os.mkdir(dest)
        pane = Pane("env ZAQ_BMS=d:%s %s %s" % (dest, zaq, src), home)
        try:
            pane.wait(lambda s: s.startswith("1/%d " % COPY_FILES))
            pane.tmux("send-keys", "a")
            pane.wait(lambda s: "+%d " % COPY_FILES in s)
            pane.tmux("send-keys", "b", "d")
            pane.wait(lambda s: s.startswith("0/0"))
            times["zaq"] = timed(pane, ["p"], lambda s: s.startswith("1/%d " % COPY_FILES))
        finally:
            pane.close()
        # The bare line, on a copy of the selection file zaq wrote.
        sel = os.path.join(work, "sel")
        with open(sel, "wb") as f:
            f.write(b"\0".join(os.path.join(src, "f%05d" % i).encode() for i in range(COPY_FILES)))
        dest = os.path.join(work, "shell-dest")
        os.mkdir(dest)
        done = os.path.join(work, "done")
        line = ("cd %s && xargs -0 sh -c 'cp -iRp \"$0\" \"$@\" . < /dev/tty' < %s; touch %s"
                % (shlex.quote(dest), shlex.quote(sel), shlex.quote(done)))
        pane = Pane("sh -c %s" % shlex.quote(line), home)
        try:
            start = time.perf_counter()
            while not os.path.exists(done):
                time.sleep(0.002)
            times["shell"] = time.perf_counter() - start
        finally:
            pane.close()
    finally:
        subprocess.run(["rm", "-rf", work])
    return times


def main():
    zaq = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/filemanager/zaq")
    count, results = selection_keys(zaq)
    ok = True
    print("selection keys in %d entries (limit %.1f s each)" % (count, LIMIT))
    for key, seconds in results:
        print("  %-8s %7.3f s" % (key, seconds))
        ok = ok and seconds <= LIMIT
    runs = [copy_here(zaq) for _ in range(RUNS)]
    times = {k: statistics.median(r[k] for r in runs) for k in ("zaq", "shell")}
    ratio = times["zaq"] / times["shell"]
    print("p of %d files of 1 KiB: zaq %.3f s, shell %.3f s, ratio %.2f (limit 1.10)"
          % (COPY_FILES, times["zaq"], times["shell"], ratio))
    ok = ok and ratio <= 1.10
    print("ok" if ok else "SLOW")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
