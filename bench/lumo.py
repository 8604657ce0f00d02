"""lumo against urxvt, xterm and alacritty: the time for cat to send a load
through each terminal, in an 80x24 window and at 200x55, the window visible
on an Xvfb display of its own. Peers that are not installed are skipped.

    python3 bench/lumo.py [--lumo PATH] [--runs N] [--scale F] [--display N]
                          [--peers urxvt,xterm,alacritty]

Loads: 40 MB of text, 23 MB of short lines, 90 MB of 256-colour output.
Prints the median time of each terminal (5 runs by default: single runs of
the short-lines load vary by a tenth and more) and the ratio lumo/urxvt, and
exits with status 1 when lumo is slower than urxvt on any load.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FONT = "DejaVu Sans Mono:pixelsize=13"
CACHE = os.path.join(tempfile.gettempdir(), "korel-bench-%d" % os.getuid())
MB = 1000 * 1000


def gen_text(path, size, rnd):
    words = ["".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(1, 10)))
             for _ in range(5000)]
    with open(path, "w") as f:
        written = 0
        while written < size:
            line = " ".join(rnd.choice(words) for _ in range(rnd.randint(0, 16))) + "\n"
            f.write(line)
            written += len(line)


def gen_short(path, size, rnd):
    with open(path, "w") as f:
        written = 0
        while written < size:
            line = "".join(rnd.choice("abcdefghij0123456789") for _ in range(rnd.randint(0, 8))) + "\n"
            f.write(line)
            written += len(line)


def gen_colour(path, size, rnd):
    with open(path, "w") as f:
        written = 0
        while written < size:
            cells = "".join("\033[38;5;%dm%s" % (rnd.randrange(256), rnd.choice("abcdefgh#@*+"))
                            for _ in range(79))
            line = cells + "\033[0m\n"
            f.write(line)
            written += len(line)


LOADS = [("text 40MB", gen_text, 40 * MB), ("short lines 23MB", gen_short, 23 * MB),
         ("256 colours 90MB", gen_colour, 90 * MB)]


def material(name, gen, size, scale):
    os.makedirs(CACHE, exist_ok=True)
    size = int(size * scale)
    path = os.path.join(CACHE, "lumo-%s-%d" % (name.split()[0], size))
    if not os.path.exists(path):
        gen(path + ".part", size, random.Random(1))
        os.rename(path + ".part", path)
    return path


def commands(lumo, cols, rows, path):
    geometry = "%dx%d" % (cols, rows)
    cat = ["cat", path]
    return [
        ("lumo", [lumo, "-f", FONT, "-g", geometry, "-e"] + cat),
        ("urxvt", ["urxvt", "-fn", "xft:" + FONT, "-geometry", geometry, "-e"] + cat),
        ("xterm", ["xterm", "-fa", FONT, "-geometry", geometry, "-e"] + cat),
        ("alacritty", ["alacritty", "-o", "window.dimensions.columns=%d" % cols,
                       "-o", "window.dimensions.lines=%d" % rows, "-o", "font.normal.family=DejaVu Sans Mono",
                       "-o", "font.size=10", "-e"] + cat),
    ]


def timed(argv, env):
    start = time.monotonic()
    r = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    took = time.monotonic() - start
    return took if r.returncode == 0 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lumo", default=os.path.join(os.path.dirname(__file__), "..", "build", "terminal", "lumo"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--display", type=int, default=47)
    parser.add_argument("--peers", default="urxvt,xterm,alacritty")
    args = parser.parse_args()
    lumo = os.path.abspath(args.lumo)

    name = ":%d" % args.display
    server = subprocess.Popen(["Xvfb", name, "-screen", "0", "1920x1200x24", "-noreset", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=name, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    for _ in range(100):
        if subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0:
            break
        time.sleep(0.05)

    slower = False
    try:
        print("%-18s %-7s %8s %8s %8s %9s %12s" % ("load", "window", "lumo", "urxvt", "xterm", "alacritty",
                                                   "lumo/urxvt"))
        for load, gen, size in LOADS:
            path = material(load, gen, size, args.scale)
            for cols, rows in ((80, 24), (200, 55)):
                chosen = [(term, argv) for term, argv in commands(lumo, cols, rows, path)
                          if (term == "lumo" or term in args.peers.split(",")) and shutil.which(argv[0])]
                # Runs alternate between the terminals so that they share the
                # machine's moods alike.
                times = {term: [] for term, _ in chosen}
                for _ in range(args.runs):
                    for term, argv in chosen:
                        times[term].append(timed(argv, env))
                medians = {term: statistics.median(t) for term, t in times.items() if None not in t}
                ratio = medians["lumo"] / medians["urxvt"] if "lumo" in medians and "urxvt" in medians else None
                if ratio is not None and ratio > 1:
                    slower = True
                cell = lambda t: "%8.2f" % medians[t] if t in medians else "%8s" % "n/a"
                print("%-18s %-7s %s %s %s %9s %12s" % (
                    load, "%dx%d" % (cols, rows), cell("lumo"), cell("urxvt"), cell("xterm"),
                    cell("alacritty").strip(), "%.2f" % ratio if ratio is not None else "n/a"), flush=True)
    finally:
        server.terminate()
        server.wait()
    sys.exit(1 if slower else 0)


if __name__ == "__main__":
    main()
