# seq against GNU seq (LC_ALL=C): integers counted plainly, with -w (where the peer
# has no fast path) and with a separator, and a decimal step through the formatted path.
from korelbench import load

LOADS = [
    load("seq 10000000", box=["seq", "10000000"], peer=["seq", "10000000"]),
    load("seq -w 10000000", box=["seq", "-w", "10000000"], peer=["seq", "-w", "10000000"]),
    load("seq -s , 1 5000000", box=["seq", "-s", ",", "1", "5000000"], peer=["seq", "-s", ",", "1", "5000000"]),
    load("seq 0 0.5 1000000", box=["seq", "0", "0.5", "1000000"], peer=["seq", "0", "0.5", "1000000"]),
]
