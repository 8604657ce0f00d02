"""Benchmark runner: korel-box against its peer, load by load.

A load file (bench/<name>.py) defines LOADS, a list of load(...) records.
For each load the runner generates the inputs once (seeded, cached), then runs
the box command and the peer command alternately, several times each, in a
fresh working directory, checks that both wrote the same output, and prints
the median times, the median ratio box/peer and the peak memory of each side.

    python3 bench/korelbench.py [--box PATH] [--runs N] [--only REGEX]
                                [--scale F] [--list] LOADFILE...

Use from a load file:

    from korelbench import load, text, numbers, fields, dupes, blob, tree, ordered, keyed, grid, pairs
    LOADS = [
        load("sort -n 2M", inputs={"in": numbers(2_000_000)},
             box=["sort", "-n", "{in}"], peer=["sort", "-n", "{in}"]),
    ]
"""

import argparse
import hashlib
import os
import random
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

# The box under test, set before the load files are read (they may prepare inputs with it).
BOXPATH = None

CACHE = os.environ.get("KOREL_BENCH_CACHE",
                       os.path.join(tempfile.gettempdir(), f"korel-bench-{os.getuid()}"))


# ---------------------------------------------------------------- inputs

class Input:
    """A generated input file: kind, size in lines (or bytes, files), seed."""

    def __init__(self, kind, count, seed, **options):
        self.kind, self.count, self.seed, self.options = kind, count, seed, options

    def scaled(self, factor):
        return Input(self.kind, max(1, int(self.count * factor)), self.seed, **self.options)

    def filename(self):
        extra = "".join(f"-{k}{v}" for k, v in sorted(self.options.items()))
        return f"{self.kind}-{self.count}-s{self.seed}{extra}"

    def materialize(self):
        """The path of the input, generated on first use."""
        os.makedirs(CACHE, exist_ok=True)
        path = os.path.join(CACHE, self.filename())
        if not os.path.exists(path):
            partial = path + ".part"
            GENERATORS[self.kind](partial, self.count, random.Random(self.seed), **self.options)
            os.rename(partial, path)
        return path

    def size(self):
        path = self.materialize()
        if os.path.isdir(path):
            return sum(os.path.getsize(os.path.join(r, f))
                       for r, _, fs in os.walk(path) for f in fs)
        return os.path.getsize(path)


def text(lines, seed=1, words=10, accents=True):
    """Lines of 1 to `words` random words, some capitalised, a few accented
    (none with accents=False, for loads where the peer folds only ASCII)."""
    if accents:
        return Input("text", lines, seed, words=words)
    return Input("text", lines, seed, words=words, accents=0)


def numbers(lines, seed=2):
    """A number, a tab and a path, the way sizes are listed: integers and
    decimals, some negative, some padded with blanks."""
    return Input("numbers", lines, seed)


def fields(lines, seed=3):
    """Blank-separated fields: a word, a number, then one to five words."""
    return Input("fields", lines, seed)


def dupes(lines, seed=4, distinct=50000):
    """Text lines drawn from a small set, so that most lines repeat."""
    return Input("dupes", lines, seed, distinct=distinct)


def blob(size, seed=5):
    """Random bytes."""
    return Input("blob", size, seed)


def grid(directories=100, seed=7, files=1000):
    """`directories` directories d000, d001, ... of `files` files f0000, ... (0 to 4 KiB each)."""
    return Input("grid", directories, seed, files=files)


def tree(files, seed=6, fanout=8, filesize=4096):
    """A directory tree of `files` files, `fanout` entries per directory."""
    return Input("tree", files, seed, fanout=fanout, filesize=filesize)


def ordered(inner):
    """The lines of another input sorted by their bytes. Inputs without tabs (text,
    dupes) then come in the order in which the box compares lines too."""
    return Input("sorted", inner.count, inner.seed, of=inner.kind, **inner.options)


def keyed(lines, seed=8, part=1):
    """Lines "key word word" sorted on unique zero-padded keys, for join: part 1
    holds the even keys below 2 x lines; part 2 (half as many lines as part 1 for
    the same seed) holds half of those even keys and as many odd ones."""
    return Input("keyed", lines, seed, part=part)


def pairs(links, seed=9, shape="chain", names=None, shuffled=True):
    """Lines "a b" for tsort: a chain of `links` links between distinct random names
    (in chain order, or shuffled), or with shape="dag" `links` random links over
    `names` names that all point forward in one hidden order (no loops)."""
    if shape == "chain":
        return Input("pairs", links, seed, shape=shape, shuffled=int(shuffled))
    return Input("pairs", links, seed, shape=shape, names=names or links // 5, shuffled=int(shuffled))


def vocabulary(rng, count=20000, accents=True):
    letters = "abcdefghijklmnopqrstuvwxyz"
    accented = ["\u00e9", "\u00fc", "\u00df", "\u00f8", "\u0101", "\u017e"]
    vocab = []
    for _ in range(count):
        word = "".join(rng.choices(letters, k=rng.randint(2, 10)))
        roll = rng.random()
        if roll < 0.15:
            word = word.capitalize()
        elif roll < 0.17:
            word = word.upper()
        elif roll < 0.19 and accents:
            i = rng.randrange(len(word))
            word = word[:i] + rng.choice(accented) + word[i + 1:]
        vocab.append(word)
    return vocab


def writelines(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for start in range(0, len(lines), 65536):
            f.write("\n".join(lines[start:start + 65536]))
            f.write("\n")


def gentext(path, count, rng, words=10, accents=1):
    vocab = vocabulary(rng, accents=bool(accents))
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        done = 0
        while done < count:
            n = min(65536, count - done)
            sizes = rng.choices(range(1, words + 1), k=n)
            pool = rng.choices(vocab, k=sum(sizes))
            out, at = [], 0
            for k in sizes:
                out.append(" ".join(pool[at:at + k]))
                at += k
            f.write("\n".join(out))
            f.write("\n")
            done += n


def gennumbers(path, count, rng):
    vocab = vocabulary(rng, 5000)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        done = 0
        while done < count:
            n = min(65536, count - done)
            out = []
            for _ in range(n):
                roll = rng.random()
                value = rng.randint(-10**9, 10**9)
                if roll < 0.5:
                    number = str(value)
                elif roll < 0.8:
                    number = f"{value}.{rng.randint(0, 999):03d}"
                elif roll < 0.9:
                    number = f"  {rng.randint(0, 99999)}"
                else:
                    number = str(rng.randint(0, 999))
                out.append(number + "\t" + "/".join(rng.choices(vocab, k=rng.randint(2, 5))))
            f.write("\n".join(out))
            f.write("\n")
            done += n


def genfields(path, count, rng):
    vocab = vocabulary(rng, 5000)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        done = 0
        while done < count:
            n = min(65536, count - done)
            a = rng.choices(vocab, k=n)
            out = [f"{a[i]} {rng.randint(-10**6, 10**6)} " + " ".join(rng.choices(vocab, k=rng.randint(1, 5)))
                   for i in range(n)]
            f.write("\n".join(out))
            f.write("\n")
            done += n


def gendupes(path, count, rng, distinct=50000):
    vocab = vocabulary(rng, 2000)
    pool = [" ".join(rng.choices(vocab, k=rng.randint(2, 10))) for _ in range(distinct)]
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        done = 0
        while done < count:
            n = min(65536, count - done)
            f.write("\n".join(rng.choices(pool, k=n)))
            f.write("\n")
            done += n


def genblob(path, count, rng):
    with open(path, "wb") as f:
        done = 0
        while done < count:
            n = min(1 << 20, count - done)
            f.write(rng.randbytes(n))
            done += n


def gentree(path, count, rng, fanout=8, filesize=4096):
    os.makedirs(path)
    made = 0
    queue = [path]
    while made < count:
        directory = queue.pop(0)
        for i in range(fanout):
            if made >= count:
                break
            if rng.random() < 0.25:
                sub = os.path.join(directory, f"d{i}")
                os.mkdir(sub)
                queue.append(sub)
            else:
                with open(os.path.join(directory, f"f{i}.dat"), "wb") as f:
                    f.write(rng.randbytes(rng.randint(0, 2 * filesize)))
                made += 1
        if not queue:
            queue.append(directory)


def gengrid(path, count, rng, files=1000, filesize=2048):
    os.makedirs(path)
    for d in range(count):
        sub = os.path.join(path, f"d{d:03}")
        os.mkdir(sub)
        for i in range(files):
            with open(os.path.join(sub, f"f{i:04}"), "wb") as f:
                f.write(rng.randbytes(rng.randint(0, 2 * filesize)))


def flat_directory(count=100_000, seed=7):
    """One directory of `count` entries: words, numbers, extensions, a few
    subdirectories and links, varied sizes and times."""
    path = os.path.join(CACHE, f"zaq-flat-{count}-s{seed}")
    if os.path.isdir(path):
        return path
    rng = random.Random(seed)
    partial = path + ".part"
    os.makedirs(partial, exist_ok=True)
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    exts = ["", ".txt", ".c", ".tar.gz", ".jpg", ".md", ".PNG", ".h"]
    made = set()
    while len(made) < count:
        roll = rng.random()
        word = "".join(rng.choices(letters, k=rng.randint(3, 18)))
        if roll < 0.2:
            name = f"{rng.randint(0, 99999)}-{word}"
        elif roll < 0.3:
            name = f"{word}{rng.randint(0, 999)}"
        else:
            name = word + rng.choice(exts)
        if name in made:
            continue
        made.add(name)
        full = os.path.join(partial, name)
        if roll > 0.99:
            os.mkdir(full)
        elif roll > 0.98:
            os.symlink(name + ".missing", full)
        else:
            with open(full, "wb") as f:
                f.truncate(rng.randint(0, 100_000))
            t = rng.randint(1_000_000_000, 1_700_000_000)
            os.utime(full, (t, t))
    os.rename(partial, path)
    return path


def gensorted(path, count, rng, of, **options):
    GENERATORS[of](path + ".unsorted", count, rng, **options)
    with open(path + ".unsorted", "rb") as f:
        lines = f.read().split(b"\n")[:-1]
    os.unlink(path + ".unsorted")
    lines.sort()
    with open(path, "wb") as f:
        for start in range(0, len(lines), 65536):
            f.write(b"\n".join(lines[start:start + 65536]))
            f.write(b"\n")


def genkeyed(path, count, rng, part=1):
    vocab = vocabulary(rng, 5000)
    if part == 1:
        keys = range(0, 2 * count, 2)
    else:
        # Keys of part 1 (count 2 x this one's) are the even numbers below 4 x count.
        shared = rng.sample(range(0, 4 * count, 2), count // 2)
        unshared = rng.sample(range(1, 4 * count, 2), count - count // 2)
        keys = sorted(shared + unshared)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        out = []
        for key in keys:
            out.append(f"k{key:010d} {rng.choice(vocab)} {rng.choice(vocab)}")
            if len(out) == 65536:
                f.write("\n".join(out) + "\n")
                out = []
        if out:
            f.write("\n".join(out) + "\n")


def genpairs(path, count, rng, shape="chain", names=0, shuffled=1):
    if shape == "chain":
        names = count + 1
    # Random names, so that name order is not the order of the links.
    labels = [f"{v:010x}" for v in rng.sample(range(1 << 40), names)]
    if shape == "chain":
        links = [(i, i + 1) for i in range(count)]
    else:
        links = []
        while len(links) < count:
            a, b = rng.randrange(names), rng.randrange(names)
            if a != b:
                links.append((min(a, b), max(a, b)))
    if shuffled:
        rng.shuffle(links)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for start in range(0, len(links), 65536):
            f.write("".join(f"{labels[a]} {labels[b]}\n" for a, b in links[start:start + 65536]))


GENERATORS = {"pairs": genpairs, "sorted": gensorted, "keyed": genkeyed, "text": gentext, "numbers": gennumbers, "fields": genfields,
              "dupes": gendupes, "blob": genblob, "tree": gentree, "grid": gengrid}


# ---------------------------------------------------------------- loads

def load(name, box, peer, inputs=None, setup=None, stdin=None, compare="stdout",
         env=None, peer_env=None, runs=None):
    """One benchmark load.

    box:     argv list (run as korel-box with it, argv[0] the utility name) or a
             shell command line in which {box} stands for the box's path.
    peer:    argv list (found through PATH) or a shell command line.
    inputs:  {name: Input}; "{name}" in either command is that input's path.
    setup:   shell command run in the working directory before every run
             (not timed), e.g. to remove what the last run created.
    stdin:   name of an input fed on standard input.
    compare: "stdout", a list of paths (relative to the working directory) whose
             contents must agree after the runs, or None where they differ.
    env:     variables for both sides; peer_env only for the peer. Both sides
             run with LC_ALL=C unless env says otherwise.
    """
    return dict(name=name, box=box, peer=peer, inputs=inputs or {}, setup=setup, stdin=stdin,
                compare=compare, env=env or {}, peer_env=peer_env or {}, runs=runs)


def expand(command, paths, boxpath, workdir):
    values = dict(paths, box=boxpath, dir=workdir)
    if isinstance(command, str):
        quoted = {k: shlex.quote(v) for k, v in values.items()}
        return ["sh", "-c", command.format(**quoted)]
    return [a.format(**values) for a in command]


def peakrss():
    """The small helper that runs one command and measures it, built on first use."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peakrss.cpp")
    binary = os.path.join(CACHE, "peakrss")
    if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(source):
        os.makedirs(CACHE, exist_ok=True)
        compiler = os.environ.get("CXX", "c++")
        subprocess.run([compiler, "-O2", "-o", binary + ".part", source], check=True)
        os.rename(binary + ".part", binary)
    return binary


def runonce(argv, cwd, env, stdin_path, setup, meta):
    """Runs one side; returns (seconds, peak KiB, status, stdout digest, stderr)."""
    if setup:
        subprocess.run(["sh", "-c", setup], cwd=cwd, env=env, check=True)
    # Kept out of the working directory, where the command might see them.
    outpath = os.path.join(meta, "stdout")
    reportpath = os.path.join(meta, "report")
    with open(outpath, "wb") as out, \
         open(stdin_path or os.devnull, "rb") as stdin, \
         tempfile.TemporaryFile() as err:
        subprocess.run([peakrss(), reportpath] + argv, cwd=cwd, env=env, stdin=stdin,
                       stdout=out, stderr=err)
        err.seek(0)
        errtext = err.read()
    with open(reportpath) as f:
        seconds, peak, status = f.read().split()
    os.unlink(reportpath)
    digest = hashlib.sha256()
    with open(outpath, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    os.unlink(outpath)
    return float(seconds), int(peak), int(status), digest.hexdigest(), errtext


def filedigests(cwd, paths):
    result = {}
    for p in paths:
        full = os.path.join(cwd, p)
        try:
            with open(full, "rb") as f:
                result[p] = hashlib.sha256(f.read()).hexdigest()
        except OSError as e:
            result[p] = f"unreadable: {e}"
    return result


def runload(spec, boxpath, runs, scale, verbose):
    inputs = {k: (v.scaled(scale) if scale != 1 else v) for k, v in spec["inputs"].items()}
    paths = {k: v.materialize() for k, v in inputs.items()}
    insize = sum(v.size() for v in inputs.values())
    base = dict(os.environ, LC_ALL="C")
    base.update(spec["env"])
    peerenv = dict(base, **spec["peer_env"])
    runs = spec["runs"] or runs
    sides = {}
    for side, command, env in (("box", spec["box"], base), ("peer", spec["peer"], peerenv)):
        workdir = tempfile.mkdtemp(prefix=f"korel-bench-{side}-")
        argv = expand(command, paths, boxpath, workdir)
        if side == "box" and isinstance(command, list):
            argv = [boxpath] + argv
        sides[side] = dict(argv=argv, env=env, dir=workdir, times=[], peaks=[], digests=set(),
                           statuses=set(), files=None)
    stdin_path = paths[spec["stdin"]] if spec["stdin"] else None
    problems = []
    meta = tempfile.mkdtemp(prefix="korel-bench-meta-")
    try:
        # One untimed round warms the page cache and the generated inputs.
        order = ["box", "peer"]
        for i in range(runs + 1):
            for side in (order if i % 2 == 0 else order[::-1]):
                s = sides[side]
                elapsed, peak, status, digest, errtext = runonce(
                    s["argv"], s["dir"], s["env"], stdin_path, spec["setup"], meta)
                if i == 0:
                    if verbose and errtext:
                        print(f"    {side} stderr: {errtext[:200]!r}")
                    continue
                s["times"].append(elapsed)
                s["peaks"].append(peak)
                s["digests"].add(digest)
                s["statuses"].add(status)
                if isinstance(spec["compare"], list):
                    s["files"] = filedigests(s["dir"], spec["compare"])
        box, peer = sides["box"], sides["peer"]
        if box["statuses"] != peer["statuses"]:
            problems.append(f"status box {sorted(box['statuses'])} peer {sorted(peer['statuses'])}")
        if spec["compare"] == "stdout" and box["digests"] != peer["digests"]:
            problems.append("stdout differs")
        if isinstance(spec["compare"], list) and box["files"] != peer["files"]:
            problems.append(f"files differ: {box['files']} {peer['files']}")
        if len(box["digests"]) > 1:
            problems.append("box output differs between runs")
    finally:
        shutil.rmtree(meta, ignore_errors=True)
        for s in sides.values():
            shutil.rmtree(s["dir"], ignore_errors=True)
    ratios = [b / p for b, p in zip(box["times"], peer["times"]) if p > 0]
    return dict(name=spec["name"], box=statistics.median(box["times"]),
                peer=statistics.median(peer["times"]),
                ratio=statistics.median(ratios) if ratios else float("nan"),
                boxpeak=max(box["peaks"]) * 1024, peerpeak=max(peer["peaks"]) * 1024,
                insize=insize, problems=problems)


def megabytes(n):
    return f"{n / 1e6:8.1f}"


def main():
    parser = argparse.ArgumentParser(description="korel-box against its peer, load by load")
    parser.add_argument("loadfiles", nargs="+")
    parser.add_argument("--box", default=os.environ.get("KOREL_BOX", "build/box/korel-box"))
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each side")
    parser.add_argument("--only", help="run the loads whose name matches this regex")
    parser.add_argument("--scale", type=float, default=1.0, help="multiply input sizes")
    parser.add_argument("--list", action="store_true", help="list the loads and stop")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    global BOXPATH
    boxpath = BOXPATH = os.path.abspath(args.box)
    sys.modules["korelbench"] = sys.modules[__name__]
    loads = []
    for path in args.loadfiles:
        namespace = {"__file__": path}
        with open(path) as f:
            exec(compile(f.read(), path, "exec"), namespace)
        loads += namespace["LOADS"]
    if args.only:
        loads = [l for l in loads if re.search(args.only, l["name"])]
    if args.list:
        for l in loads:
            print(l["name"])
        return 0
    if not os.access(boxpath, os.X_OK):
        print(f"no executable box at {boxpath} (use --box)", file=sys.stderr)
        return 2
    print(f"{'load':34} {'box s':>8} {'peer s':>8} {'ratio':>6} {'box MB':>8} {'peer MB':>8}"
          f" {'in MB':>8} {'mem/in':>6}")
    failed = 0
    for spec in loads:
        r = runload(spec, boxpath, args.runs, args.scale, args.verbose)
        memratio = r["boxpeak"] / r["insize"] if r["insize"] else float("nan")
        print(f"{r['name']:34} {r['box']:8.3f} {r['peer']:8.3f} {r['ratio']:6.2f}"
              f" {megabytes(r['boxpeak'])} {megabytes(r['peerpeak'])} {megabytes(r['insize'])}"
              f" {memratio:6.2f}", flush=True)
        for p in r["problems"]:
            print(f"    PROBLEM: {p}", flush=True)
        failed += bool(r["problems"])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
