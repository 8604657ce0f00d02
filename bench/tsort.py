# tsort against GNU tsort on a shuffled chain of 1M links and on a random acyclic
# graph of 1M links over 200k names. The orders differ by design (GNU's walk is not
# the box's passes), so only time and peak memory are compared.
from korelbench import load, pairs

CHAIN = pairs(1_000_000, shape="chain")
DAG = pairs(1_000_000, shape="dag", names=200_000)

LOADS = [
    load("tsort shuffled chain 1M", inputs={"in": CHAIN}, box=["tsort", "{in}"],
         peer=["tsort", "{in}"], compare=None, runs=3),
    load("tsort dag 1M over 200k", inputs={"in": DAG}, box=["tsort", "{in}"],
         peer=["tsort", "{in}"], compare=None, runs=3),
]
