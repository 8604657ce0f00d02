# od against GNU od -v (LC_ALL=C) on 16 MiB of random bytes. Only -t a writes the
# same text on both sides; the other types differ on purpose (no leading zeros,
# fields as printf makes them), so their outputs are not compared.
from korelbench import load, blob

BLOB = {"in": blob(16 << 20, seed=8)}
TYPES = [("default", []), ("-t a", ["-t", "a"]), ("-c", ["-c"]), ("-A n -t x1", ["-A", "n", "-t", "x1"]),
         ("-t d2", ["-t", "d2"]), ("-t x8", ["-t", "x8"])]

LOADS = [
    load(f"od {name} 16M", inputs=BLOB, box=["od"] + options + ["{in}"], peer=["od", "-v"] + options + ["{in}"],
         compare="stdout" if name == "-t a" else None)
    for name, options in TYPES
]
