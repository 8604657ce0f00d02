# wc, uniq, comm and join against the GNU tools. F is 2M lines of text (about
# 77 MB); the comparers read sorted inputs: text sorted by bytes, dupes sorted,
# and for join two files on unique keys, half of file 2's keys shared with file 1.
# wc's output is not compared, since GNU pads its columns.
from korelbench import load, text, dupes, ordered, keyed

F = text(2_000_000)
A = ordered(text(2_000_000))
B = ordered(text(1_000_000, seed=9))
D = ordered(dupes(2_000_000))
J1 = keyed(2_000_000, part=1)
J2 = keyed(1_000_000, part=2)

LOADS = [
    load("wc", inputs={"f": F}, box=["wc", "{f}"], peer=["wc", "{f}"], compare=None),
    load("wc -w", inputs={"f": F}, box=["wc", "-w", "{f}"], peer=["wc", "-w", "{f}"], compare=None),
    load("wc -m (peer C.UTF-8)", inputs={"f": F}, box=["wc", "-m", "{f}"], peer=["wc", "-m", "{f}"],
         peer_env={"LC_ALL": "C.UTF-8"}, compare=None),
    load("wc -l", inputs={"f": F}, box=["wc", "-l", "{f}"], peer=["wc", "-l", "{f}"], compare=None),
    load("cat | wc -c", inputs={"f": F}, box="cat {f} | {box} wc -c", peer="cat {f} | wc -c",
         compare=None),
    load("uniq sorted dupes", inputs={"d": D}, box=["uniq", "{d}"], peer=["uniq", "{d}"]),
    load("uniq -c sorted dupes", inputs={"d": D}, box=["uniq", "-c", "{d}"], peer=["uniq", "-c", "{d}"]),
    load("uniq -d sorted dupes", inputs={"d": D}, box=["uniq", "-d", "{d}"], peer=["uniq", "-d", "{d}"]),
    load("uniq text", inputs={"f": F}, box=["uniq", "{f}"], peer=["uniq", "{f}"]),
    load("comm A B", inputs={"a": A, "b": B}, box=["comm", "{a}", "{b}"], peer=["comm", "{a}", "{b}"]),
    load("comm -12 A B", inputs={"a": A, "b": B}, box=["comm", "-12", "{a}", "{b}"],
         peer=["comm", "-12", "{a}", "{b}"]),
    load("join A B", inputs={"a": J1, "b": J2}, box=["join", "{a}", "{b}"], peer=["join", "{a}", "{b}"]),
    load("join -a1 A B", inputs={"a": J1, "b": J2}, box=["join", "-a1", "{a}", "{b}"],
         peer=["join", "-a1", "{a}", "{b}"]),
]
