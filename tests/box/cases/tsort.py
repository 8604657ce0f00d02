# tsort: pairs to an order, loops reported and broken, bad input, long chains
# without a deep stack, and random graphs against a model of the printing rules.
import random

from harness import case

USAGE = "usage: tsort [file]\n"


def tsortmodel(tokens):
    """Names and loop reports as the passes print them: pass k walks the names in
    order and prints, depth-first, each unvisited one with at most k unprinted
    predecessors; a successor whose last predecessor is printed follows at once."""
    succ, indegree = {}, {}
    for a, b in zip(tokens[0::2], tokens[1::2]):
        for n in (a, b):
            succ.setdefault(n, set())
            indegree.setdefault(n, 0)
        if a != b and b not in succ[a]:
            succ[a].add(b)
            indegree[b] += 1
    succ = {n: sorted(s, key=str.encode) for n, s in succ.items()}
    state = dict.fromkeys(succ, 0)
    out, loops = [], []

    def visit(root):
        state[root] = 1
        out.append(root)
        stack = [(root, iter(succ[root]))]
        while stack:
            n, rest = stack[-1]
            s = next(rest, None)
            if s is None:
                state[n] = 2
                stack.pop()
            elif state[s] == 0:
                indegree[s] -= 1
                if indegree[s] == 0:
                    state[s] = 1
                    out.append(s)
                    stack.append((s, iter(succ[s])))
            elif state[s] == 1:
                loops.append((n, s))

    names, k = sorted(succ, key=str.encode), 0
    while names:
        kept = []
        for n in names:
            if state[n] == 0 and indegree[n] > k:
                kept.append(n)
            elif state[n] == 0:
                visit(n)
        names, k = kept, k + 1
    return out, loops


def modelcase(tokens, text=None, name=None, timeout=20, argv=("tsort",)):
    out, loops = tsortmodel(tokens)
    return case(list(argv), stdin=text if text is not None else " ".join(tokens),
                stdout="".join(n + "\n" for n in out),
                stderr="".join(f"tsort: loop detected between {a} and {b}\n" for a, b in loops),
                status=1 if loops else 0, name=name, timeout=timeout)


def randomcases(count, seed):
    cases = []
    for i in range(count):
        rng = random.Random(seed + i)
        pool = [rng.choice(["n", "N", "x-", "_"]) + str(rng.randint(0, 40)) for _ in range(rng.randint(1, 30))]
        tokens = []
        for _ in range(rng.randint(0, 60)):
            tokens += [rng.choice(pool), rng.choice(pool)]
        cases.append(modelcase(tokens, name=f"random graph {seed + i}"))
    return cases


def chain(count, shuffled, seed):
    """count links along a chain of distinct random names, whose name order is not the
    chain's: the pairs, in chain order or shuffled, and the names in chain order."""
    rng = random.Random(seed)
    names = [f"{v:09x}" for v in rng.sample(range(1 << 36), count + 1)]
    pairs = [f"{names[i]} {names[i + 1]}\n" for i in range(count)]
    if shuffled:
        rng.shuffle(pairs)
    return "".join(pairs), "".join(n + "\n" for n in names)


def looped(count):
    """count two-name loops, each linked to the next, named in the reverse of chain order."""
    tokens = []
    for i in range(count, 0, -1):
        a, b = f"a{i:06d}", f"b{i:06d}"
        tokens += [a, b, b, a]
        if i > 1:
            tokens += [b, f"a{i - 1:06d}"]
    return tokens


def sh(script, **kw):
    """A shell line with the box linked as ./tsort."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" tsort && ' + script], binary="/bin/sh", **kw)


CHAIN, CHAINORDER = chain(1_000_000, False, 1)
SHUFFLED, SHUFFLEDORDER = chain(1_000_000, True, 2)
LOOPED = looped(100_000)

CASES = [
    # The pairs' own cases.
    case(["tsort"], stdin="a b\nb c\n", stdout="a\nb\nc\n"),
    case(["tsort"], stdin="b c\na b\n", stdout="a\nb\nc\n"),
    case(["tsort"], stdin="x x\na a\n", stdout="a\nx\n"),
    case(["tsort"], stdin="a b\na c\n", stdout="a\nb\nc\n"),
    case(["tsort"], stdin="a b\nb a\n", stdout="a\nb\n",
         stderr="tsort: loop detected between b and a\n", status=1),
    case(["tsort"], stdin="a b\na b\n", stdout="a\nb\n"),
    case(["tsort"], stdin="", stdout=""),
    case(["tsort"], stdin="a\nb\n", stdout="a\nb\n"),
    case(["tsort"], stdin="  a\t\tb \r\n\v\fc d\n", stdout="a\nb\nc\nd\n"),
    # A diamond: d waits for both b and c, then comes straight after the last of them.
    case(["tsort"], stdin="a b a c b d c d\n", stdout="a\nb\nc\nd\n"),
    case(["tsort"], stdin="c d b d a b a c\n", stdout="a\nb\nc\nd\n"),
    # A loop of three: the pass that breaks it starts at the first name in order.
    case(["tsort"], stdin="c a a b b c\n", stdout="a\nb\nc\n",
         stderr="tsort: loop detected between c and a\n", status=1),
    # The loop below start is broken at x, the first name with one predecessor left.
    case(["tsort"], stdin="z y y x x z start z\n", stdout="start\nx\nz\ny\n",
         stderr="tsort: loop detected between y and x\n", status=1),
    # A self pair only names its node, even inside a graph.
    case(["tsort"], stdin="b b\na b\n", stdout="a\nb\n"),
    case(["tsort"], stdin="a b c\n", stderr="tsort: odd number of tokens in input\n", status=2),
    case(["tsort"], stdin="a b\nb\n", stderr="tsort: odd number of tokens in input\n", status=2),
    # Names are ordered as bytes (A, B, a, b, c, then the two-byte \u00e9).
    case(["tsort"], stdin="b B a A \u00e9 \u00e9 \u00e9 c\n", stdout="a\nA\nb\nB\n\u00e9\nc\n"),
    # A NUL ends what its line holds.
    case(["tsort"], stdin="a b\n c\0d e\nf \0x\ng c\n", stdout="a\nb\ng\nc\nf\n"),
    case(["tsort", "in"], files={"in": "p q\n"}, stdout="p\nq\n"),
    case(["tsort", "-"], stdin="p q\n", stdout="p\nq\n"),
    case(["tsort", "missing"], stderr="tsort: fopen missing: No such file or directory\n", status=2),
    case(["tsort", "a", "b"], stderr=USAGE, status=2),
    case(["tsort", "-x"], stderr=USAGE, status=2),
    case(["tsort"], stdin="a b\n", stdout_file="/dev/full",
         stderr="tsort: ferror <stdout>: No space left on device\n", status=2),
    # A long chain prints with a small stack, in chain order, whatever order the pairs come in.
    sh("ulimit -s 256 && ./tsort", stdin=CHAIN, stdout=CHAINORDER, timeout=120,
       name="chain of 1000000 links under ulimit -s 256"),
    sh("ulimit -s 256 && ./tsort", stdin=SHUFFLED, stdout=SHUFFLEDORDER, timeout=120,
       name="shuffled chain of 1000000 links under ulimit -s 256"),
    # Two-name loops linked in a chain and named against its order.
    modelcase(LOOPED, name="100000 linked two-name loops", timeout=120),
] + randomcases(40, 100)
