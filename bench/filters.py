# head, tail, cut, paste and tr against the GNU tools on 2M lines of text (about
# 77 MB); the pipe loads feed both sides through cat. Peak memory is printed per load:
# the streaming loads hold about the same whatever the input's size. The last two
# loads time the box's yes and cat writing into a pipe that GNU head reads.
from korelbench import load, text, numbers, blob

F = text(2_000_000)
A = text(2_000_000, accents=False)  # where the peer counts bytes as characters
G = text(2_000_000, seed=7)
N = numbers(2_000_000)
BIG = blob(200 * (1 << 20))

LOADS = [
    load("head -n 1000000", inputs={"f": F}, box=["head", "-n", "1000000", "{f}"],
         peer=["head", "-n", "1000000", "{f}"]),
    load("cat | tail -n 10", inputs={"f": F}, box="cat {f} | {box} tail -n 10",
         peer="cat {f} | tail -n 10"),
    load("tail -n 1000000", inputs={"f": F}, box=["tail", "-n", "1000000", "{f}"],
         peer=["tail", "-n", "1000000", "{f}"]),
    load("cat | tail -c 50000000", inputs={"f": F}, box="cat {f} | {box} tail -c 50000000",
         peer="cat {f} | tail -c 50000000"),
    load("pipe 200M | tail -c 100000000", inputs={"b": BIG},
         box="cat {b} | {box} tail -c 100000000", peer="cat {b} | tail -c 100000000"),
    load("cut -f2 numbers", inputs={"n": N}, box=["cut", "-f2", "{n}"], peer=["cut", "-f2", "{n}"]),
    load("cut -d ' ' -f2", inputs={"f": F}, box=["cut", "-d", " ", "-f2", "{f}"],
         peer=["cut", "-d", " ", "-f2", "{f}"]),
    load("cut -c1-20", inputs={"f": A}, box=["cut", "-c1-20", "{f}"], peer=["cut", "-c1-20", "{f}"]),
    load("cut -b 3-10,20-", inputs={"f": F}, box=["cut", "-b", "3-10,20-", "{f}"],
         peer=["cut", "-b", "3-10,20-", "{f}"]),
    load("paste F G", inputs={"f": F, "g": G}, box=["paste", "{f}", "{g}"],
         peer=["paste", "{f}", "{g}"]),
    load("paste -s -d,", inputs={"f": F}, box=["paste", "-s", "-d,", "{f}"],
         peer=["paste", "-s", "-d,", "{f}"]),
    load("tr a-z A-Z", inputs={"f": F}, stdin="f", box=["tr", "a-z", "A-Z"], peer=["tr", "a-z", "A-Z"]),
    load("tr -d aeiou", inputs={"f": F}, stdin="f", box=["tr", "-d", "aeiou"], peer=["tr", "-d", "aeiou"]),
    load("tr -s ' '", inputs={"f": F}, stdin="f", box=["tr", "-s", " "], peer=["tr", "-s", " "]),
    load("tr [:lower:] [:upper:] ascii", inputs={"f": A}, stdin="f",
         box=["tr", "[:lower:]", "[:upper:]"], peer=["tr", "[:lower:]", "[:upper:]"]),
    load("yes | head -c 2G", box="{box} yes | head -c 2147483648 > /dev/null",
         peer="yes | head -c 2147483648 > /dev/null", compare=None),
    load("cat 256M | head -c 200M", inputs={"b": blob(256 * (1 << 20))},
         box="{box} cat {b} | head -c 209715200 > /dev/null",
         peer="cat {b} | head -c 209715200 > /dev/null", compare=None),
]
