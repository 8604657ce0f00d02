# grep against GNU grep (LC_ALL=C) over 2M lines of text: a rare word plain,
# with -F and with -i; a letter on nearly every line counted and inverted; a
# numbered two-letter literal; two extended expressions, one with a required
# literal and one without; and -F -f with 100 words drawn from the input.
import os
import random

from korelbench import load, text

TEXT = text(2_000_000)


def words(path, count=100, seed=9):
    """`count` distinct words of the input, one per line, written to path."""
    rng = random.Random(seed)
    with open(TEXT.materialize(), "rb") as f:
        sample = f.read(4_000_000).split()
    chosen = sorted(set(rng.choice(sample) for _ in range(count * 4)))
    rng.shuffle(chosen)
    with open(path, "wb") as f:
        f.write(b"\n".join(chosen[:count]) + b"\n")


WORDS = os.path.join(os.path.dirname(TEXT.materialize()), "grep-words-100")
if not os.path.exists(WORDS):
    words(WORDS)


def same(name, args):
    return load(name, inputs={"in": TEXT}, box=["grep"] + args + ["{in}"],
                peer=["grep"] + args + ["{in}"])


LOADS = [
    same("grep rare word 2M", ["tpcjgpkn"]),
    same("grep -F rare word 2M", ["-F", "tpcjgpkn"]),
    same("grep -i rare word 2M", ["-i", "tpcjgpkn"]),
    same("grep -c e 2M", ["-c", "e"]),
    same("grep -v e 2M", ["-v", "e"]),
    same("grep -n two letters 2M", ["-n", "th"]),
    same("grep -E zq[a-z]+x 2M", ["-E", "zq[a-z]+x"]),
    same("grep -E [A-Z][a-z]+ [A-Z] 2M", ["-E", "[A-Z][a-z]+ [A-Z]"]),
    same("grep -F -f 100 words 2M", ["-F", "-f", WORDS]),
]
