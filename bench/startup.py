# Start-up: 300 runs of `true` and of `echo x` from a shell loop, each through a
# link named after the utility, to the dynamic box, to the static box and to
# GNU's own programs. Scripts run thousands of tiny utilities, so this is what
# they pay per command. The loop and the link cost both sides the same.
from korelbench import load

RUNS = 300


def loop(target, name, args=""):
    return (f"mkdir -p l && ln -sf {target} l/{name} && "
            f"i=0; while [ $i -lt {RUNS} ]; do l/{name}{args}; i=$((i+1)); done")


LOADS = [
    load("300 x true, dynamic box", box=loop("{box}", "true"), peer=loop("/usr/bin/true", "true"), runs=9),
    load("300 x true, static box", box=loop("{box}-static", "true"), peer=loop("/usr/bin/true", "true"),
         runs=9),
    load("300 x echo x, dynamic box", box=loop("{box}", "echo", " x"), peer=loop("/usr/bin/echo", "echo", " x"),
         runs=9),
    load("300 x echo x, static box", box=loop("{box}-static", "echo", " x"),
         peer=loop("/usr/bin/echo", "echo", " x"), runs=9),
]
