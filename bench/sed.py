# sed against GNU sed (LC_ALL=C) over 2M lines of text: a global substitution of
# a word that rarely occurs, a first-occurrence substitution on nearly every
# line, and a script of many addresses (line ranges, expressions, negation, $).
# The range /^q/,/^[a-p]/ ends on lines its start never matches, so both
# editors agree although a range restarts differently in each.
# Then an alternation over 200 lines of 40,000 characters that hold no "c"
# (each line the matcher sees costs it the square of its length), and a
# script that binds 30,000 labels.
from korelbench import load, text

ADDRESSES = ["-n", "-e", "3,10p", "-e", "/^[A-Z]/p", "-e", "1000,/qu/p",
             "-e", "/ing$/p", "-e", "/^.[aeiou]/!{{/y/p;}}", "-e", "$p",
             "-e", "/^q/,/^[a-p]/p", "-e", "50000,60000d", "-e", "/abc/="]

LONGLINE = "python3 -c 'print((\"ab\" * 20000 + \"\\n\") * 200, end=\"\")' > line"
LABELS = ("seq 30000 | awk '{ print \"b L\" $1; print \":L\" $1 }' > labels.sed; "
          "echo x > one")

LOADS = [
    load("sed s/WORD/X/g 2M", inputs={"in": text(2_000_000)},
         box=["sed", "s/WORD/X/g", "{in}"], peer=["sed", "s/WORD/X/g", "{in}"]),
    load("sed s/a/X/ 2M", inputs={"in": text(2_000_000)},
         box=["sed", "s/a/X/", "{in}"], peer=["sed", "s/a/X/", "{in}"]),
    load("sed addresses 2M", inputs={"in": text(2_000_000)},
         box=["sed"] + ADDRESSES + ["{in}"], peer=["sed"] + ADDRESSES + ["{in}"]),
    load("sed -E s/(a|b)*c/X/ 200 40,000-char lines", setup=LONGLINE,
         box=["sed", "-E", "s/(a|b)*c/X/", "line"], peer=["sed", "-E", "s/(a|b)*c/X/", "line"]),
    load("sed s/\\(a\\|b\\)*c/X/ 200 40,000-char lines", setup=LONGLINE,
         box=["sed", "s/\\(a\\|b\\)*c/X/", "line"], peer=["sed", "s/\\(a\\|b\\)*c/X/", "line"]),
    load("sed 30,000 labels", setup=LABELS,
         box=["sed", "-f", "labels.sed", "one"], peer=["sed", "-f", "labels.sed", "one"]),
]
