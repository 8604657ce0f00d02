# fold, expand, unexpand and rev against GNU fold, expand and unexpand and
# util-linux rev, on 2M lines of text without accents or tabs (so the peers'
# byte columns agree) and, for expand, on 2M lines with a tab in each.
# unexpand's output is not compared: a single blank that ends on a stop becomes
# a tab here, not in GNU.
from korelbench import load, text, numbers

F = text(2_000_000, accents=False)
N = numbers(2_000_000)

LOADS = [
    load("fold -w 40", inputs={"f": F}, box=["fold", "-w", "40", "{f}"], peer=["fold", "-w", "40", "{f}"]),
    load("fold -s -w 40", inputs={"f": F}, box=["fold", "-s", "-w", "40", "{f}"],
         peer=["fold", "-s", "-w", "40", "{f}"]),
    load("expand numbers", inputs={"n": N}, box=["expand", "{n}"], peer=["expand", "{n}"]),
    load("unexpand -a", inputs={"f": F}, box=["unexpand", "-a", "{f}"], peer=["unexpand", "-a", "{f}"],
         compare=None),
    load("rev (util-linux)", inputs={"f": F}, box=["rev", "{f}"], peer=["rev", "{f}"]),
]
