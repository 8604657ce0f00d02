# ed against GNU ed (LC_ALL=C), the script on standard input and the written
# file compared: a global substitution and a global delete over 200k lines of
# text, and reversing 50k lines with g/^/m0 (quadratic in GNU ed itself).
from korelbench import load, text


def session(name, lines, script):
    commands = script + "\\nw out\\nq\\n"
    setup = f"printf '{commands}' > script"
    return load(name, inputs={"in": text(lines)}, setup=setup, compare=["out"],
                box="{box} ed -s {in} < script", peer="ed -s {in} < script")


LOADS = [
    session("ed ,s/a/X/g 200k", 200_000, ",s/a/X/g"),
    session("ed g/re/d 200k", 200_000, "g/zq/d"),
    session("ed g/^/m0 50k", 50_000, "g/^/m0"),
]
