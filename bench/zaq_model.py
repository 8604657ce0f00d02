# zaq's directory model (read and sort one directory of 100,000 entries) against
# ls on the same directory: `ls -f | wc -l` (reading alone) and `ls -l` (reading,
# examining every entry and sorting). Run with the model driver as the box:
#   python3 bench/korelbench.py --box build/filemanager/zaq-model-bench bench/zaq_model.py
from korelbench import flat_directory, load

ENTRIES = 100_000
D = flat_directory(ENTRIES)
LS_L = f"ls -l {D} > /dev/null"

LOADS = [
    load("model name vs ls -f|wc -l", box=["name", D], peer=f"ls -f {D} | wc -l", compare=None),
    load("model name vs ls -l", box=["name", D], peer=LS_L, compare=None),
    load("model name C.UTF-8 vs ls -l", box=["name", D], peer=LS_L, compare=None,
         env={"LC_ALL": "C.UTF-8"}),
] + [
    load(f"model -T {key} vs ls -l", box=[key, D], peer=LS_L, compare=None)
    for key in ["t", "s", "e", "v", "r"]
]
