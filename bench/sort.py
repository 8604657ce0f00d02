# sort against GNU sort (LC_ALL=C, enough -S to stay in memory), once with
# --parallel=1 and once with its default threads, on 2M and 10M lines.
from korelbench import load, text, numbers, fields, dupes


def ascii(lines):
    # The peer folds only ASCII letters; sort folds every letter.
    return text(lines, accents=False)


SIZES = [("2M", 2_000_000), ("10M", 10_000_000)]
FLAVOURS = [
    ("", text, []),
    ("-n", numbers, ["-n"]),
    ("-k2n", fields, ["-k2n"]),
    ("-r", text, ["-r"]),
    ("-u", dupes, ["-u"]),
    ("-f", ascii, ["-f"]),
]
PEERS = [("p1", ["--parallel=1"]), ("mt", [])]

LOADS = [
    load(f"sort {flag or 'plain'} {label} {peer}".replace("  ", " "),
         inputs={"in": make(lines)},
         box=["sort"] + options + ["{in}"],
         peer=["sort", "-S", "4G"] + peeroptions + options + ["{in}"])
    for label, lines in SIZES
    for flag, make, options in FLAVOURS
    for peer, peeroptions in PEERS
]
