# xargs against GNU xargs: `xargs -n 100 echo` over a million numbers (outputs
# compared), and `xargs true` over 2M lines of text, which measures the
# tokenizer and the batching to the argument-space limit.
from korelbench import load, text

LOADS = [
    load("xargs -n 100 echo 1M numbers", setup="[ -e nums ] || seq 1000000 > nums",
         box="{box} xargs -n 100 echo < nums", peer="xargs -n 100 echo < nums"),
    load("xargs true 2M lines", inputs={"in": text(2_000_000)}, stdin="in",
         box=["xargs", "true"], peer=["xargs", "true"]),
]
