# nl against GNU nl on 2M lines of text (no empty lines). With a p type GNU pads
# the unnumbered lines, so only the time is compared there.
from korelbench import load, text

F = text(2_000_000)

LOADS = [
    load("nl", inputs={"f": F}, box=["nl", "{f}"], peer=["nl", "{f}"]),
    load("nl -b a -n rz -w 8", inputs={"f": F}, box=["nl", "-b", "a", "-n", "rz", "-w", "8", "{f}"],
         peer=["nl", "-b", "a", "-n", "rz", "-w", "8", "{f}"]),
    load("nl -b 'p^[a-f].*x$'", inputs={"f": F}, box=["nl", "-b", "p^[a-f].*x$", "{f}"],
         peer=["nl", "-b", "p^[a-f].*x$", "{f}"], compare=None),
]
