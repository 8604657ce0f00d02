"""zaq's redraw cost per key: a scripted key sequence in a 100,000-entry
directory against the same sequence in a 50-entry one, both in an 80x24 tmux
pane. Moving the cursor redraws two lines and paging down and up redraws one
screen, so
the ratio big/small should stay near 1 (work follows the screen, not the
directory).

    python3 bench/zaq_redraw.py build/filemanager/zaq
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import korelbench  # noqa: E402
sys.modules.setdefault("korelbench", korelbench)
from zaq_model import flat_directory  # noqa: E402

RUNS = 5


class Pane:
    def __init__(self, zaq, directory):
        self.socket = "zaq-bench-%d" % os.getpid()
        self.home = tempfile.mkdtemp(prefix="zaq-bench-home-")
        env = "HOME=%s LANG=C.UTF-8 TERM=tmux-256color XDG_CONFIG_HOME=" % self.home
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "24",
                  "env %s %s %s; sleep 60" % (env, zaq, directory))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def status(self):
        return self.tmux("capture-pane", "-p").rstrip("\n").split("\n")[-1]

    def wait(self, prefix, timeout=120):
        end = time.time() + timeout
        while time.time() < end:
            if self.status().startswith(prefix):
                return
            time.sleep(0.002)
        raise RuntimeError("never saw %r, last %r" % (prefix, self.status()))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        subprocess.run(["rm", "-rf", self.home])


def timed(pane, keys, count):
    """Seconds from sending `count` keys (cycling through `keys`) until zaq has
    handled them all: the sort menu answered with Z after them puts its message
    on the status line."""
    sequence = (keys * count)[:count]
    start = time.perf_counter()
    for at in range(0, count, 100):
        pane.tmux("send-keys", *sequence[at:at + 100])
    pane.tmux("send-keys", "t", "Z")
    pane.wait("invalid key")
    return time.perf_counter() - start


def measure(zaq, directory, total):
    times = {"j": [], "NPage": []}
    for _ in range(RUNS):
        for key, count in (("j", 2000), ("NPage", 300)):
            keys = ["j"] if key == "j" else ["NPage", "PPage"]
            pane = Pane(zaq, directory)
            try:
                pane.wait("1/%d " % total)
                times[key].append(timed(pane, keys, count))
            finally:
                pane.close()
    return {k: statistics.median(v) for k, v in times.items()}


def main():
    zaq = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/filemanager/zaq")
    big_t = measure(zaq, flat_directory(), 100_000)
    small_t = measure(zaq, flat_directory(50), 50)
    print("%-30s %10s %10s %7s" % ("keys in an 80x24 pane", "100k s", "50 s", "ratio"))
    for key, label in (("j", "2000 x j (two lines each)"), ("NPage", "300 x PageDown/Up (a screen)")):
        print("%-30s %10.3f %10.3f %7.2f" % (label, big_t[key], small_t[key],
                                             big_t[key] / small_t[key]))
    per_move = big_t["j"] / 2000
    per_screen = small_t["NPage"] / 300
    print("a move in 100k against one screen drawn: %.3f ms / %.3f ms = %.2f"
          % (per_move * 1000, per_screen * 1000, per_move / per_screen))


if __name__ == "__main__":
    main()
