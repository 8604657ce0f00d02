# cat and yes against GNU cat and GNU yes: a 256 MiB file to a file, to a pipe and
# to /dev/null; yes read through a pipe in 1 MiB blocks until 1 GiB has passed.
from korelbench import load, blob

MIB = 1 << 20
BIG = {"in": blob(256 * MIB)}
YES = "| dd bs=1M count=1024 iflag=fullblock of=/dev/null status=none"

LOADS = [
    load("cat 256M to file", inputs=BIG, box=["cat", "{in}"], peer=["cat", "{in}"]),
    load("cat 256M to pipe", inputs=BIG,
         box="{box} cat {in} | cat > /dev/null", peer="cat {in} | cat > /dev/null"),
    load("cat 256M to /dev/null", inputs=BIG,
         box="{box} cat {in} > /dev/null", peer="cat {in} > /dev/null"),
    load("cat 256M from stdin", inputs=BIG, stdin="in", box=["cat"], peer=["cat"]),
    load("yes 1G to pipe", box="{box} yes " + YES, peer="yes " + YES),
    load("yes long line 1G to pipe", box="{box} yes " + "x" * 3000 + " " + YES,
         peer="yes " + "x" * 3000 + " " + YES),
]
