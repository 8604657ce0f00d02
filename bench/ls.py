# ls against GNU ls (LC_ALL=C for both): one directory of 100,000 entries, plain
# (outputs compared) and long, and a long recursive listing of /usr. The long
# formats differ from GNU's, so those outputs are not compared.
from korelbench import flat_directory, load

D = flat_directory(100_000)

LOADS = [
    load("ls 100k entries", box=["ls", D], peer=["ls", D]),
    load("ls -l 100k entries", box=["ls", "-l", D], peer=["ls", "-l", D], compare=None),
    load("ls -lR /usr", box=["ls", "-lR", "/usr"], peer=["ls", "-lR", "/usr"], compare=None),
]
