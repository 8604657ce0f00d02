"""sort against a plain model of its rules, on random lines and random keys.

The model extracts every key on every comparison and sorts with the full
comparison, the slow and obvious way; sort itself cuts keys into prefixes,
sorts in buckets and on threads. Both must write the same bytes.

    python3 sortrandom.py BOX [CASES [SEED [LINES]]]

With many LINES (tens of thousands) the input is large enough for sort's
threads.
"""

import functools
import random
import re
import subprocess
import sys

BLANKS = b" \t"
# A small alphabet whose classes and case mapping the model knows exactly.
FRAGMENTS = ["a", "b", "c", "A", "B", "Z", "z", "0", "1", "9", "-", ".", ":", ",", " ", " ", "\t",
          "\x01", "\u00e9", "\u00c9", "\u00df", "\u0101", "\u0100", "12", "-3.5", " 7", "+2", "ab"]
UPPER = {"\u00e9": "\u00c9", "\u0101": "\u0100"}
LETTERS = set("abcABZz\u00e9\u00c9\u00df\u0101\u0100")
NUMBER = re.compile(rb"[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")


class Model:
    def __init__(self, options):
        self.keys, self.delimiter, self.unique = [], None, False
        self.check = False
        glob, keyed = set(), False
        for letter, value in options:
            if letter == "k":
                self.keys.append(self.parsekey(value, glob))
                keyed = True
            elif letter == "t":
                self.delimiter = value.encode()
            elif letter == "u":
                self.unique = True
            elif letter == "c":
                self.check = True
            elif letter == "b":
                glob |= {"bs", "be"}
            else:
                glob.add(letter)
        if not keyed and glob:
            self.keys.append((1, 0, 1, 0, frozenset(glob - {"bs", "be"})))
        self.tiebreaker = None
        if not self.keys or not self.check:
            if self.keys:
                self.tiebreaker = len(self.keys)
            self.keys.append((1, 0, 1, 0, frozenset(glob & {"r"})))

    @staticmethod
    def parsekey(text, glob):
        m = re.fullmatch(r"(\d+)(?:\.(\d+))?([bdfinr]*)(?:,(\d+)(?:\.(\d+))?([bdfinr]*))?", text)
        mods = set(glob)
        mods |= {"bs" if c == "b" else c for c in m.group(3)}
        mods |= {"be" if c == "b" else c for c in (m.group(6) or "")}
        return (int(m.group(1)), int(m.group(4) or 0), int(m.group(2) or 1), int(m.group(5) or 0),
                frozenset(mods))

    def skipfields(self, line, p, last, count):
        while count > 0 and p < last:
            if self.delimiter:
                d = line.find(self.delimiter, p, last + 1)
                p = last if d < 0 or d + len(self.delimiter) > last else d + len(self.delimiter)
            else:
                while p < last and line[p] in BLANKS:
                    p += 1
                while p < last and line[p] not in BLANKS:
                    p += 1
            count -= 1
        return p

    def fieldend(self, line, p, last):
        if self.delimiter:
            d = line.find(self.delimiter, p, last + 1)
            return last if d < 0 else d
        while p < last and line[p] in BLANKS:
            p += 1
        while p < last and line[p] not in BLANKS:
            p += 1
        return p

    @staticmethod
    def advance(line, p, last, count):
        while count > 0 and p < last:
            b = line[p]
            n = 1 if b < 0xC0 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
            p += n
            count -= 1
        return p

    def extract(self, line, key):
        sf, ef, sc, ec, mods = key
        last = len(line) - 1
        start = self.skipfields(line, 0, last, sf - 1)
        if "bs" in mods:
            while start < last and line[start] in BLANKS:
                start += 1
        start = self.advance(line, start, last, sc - 1)
        end = last
        if ef:
            end = self.skipfields(line, 0, last, ef - 1)
            if "be" in mods:
                while end < last and line[end] in BLANKS:
                    end += 1
            end = self.advance(line, end, last, ec) if ec > 0 else self.fieldend(line, end, last)
        return line[start:end] if end > start else b""

    @staticmethod
    def runes(key, mods):
        out = []
        for ch in key.decode():
            if ch == "\0":
                break
            keep_d = ch in " \t" or ch in LETTERS or ch.isdigit()
            keep_i = not (ord(ch) < 0x20 or 0x7F <= ord(ch) < 0xA0)
            if ("d" in mods and not keep_d) or ("i" in mods and not keep_i):
                continue
            if "f" in mods:
                ch = UPPER.get(ch, ch.upper() if ch.isascii() else ch)
            out.append(ord(ch))
        return out

    def comparekey(self, a, b, mods):
        if "n" in mods:
            x, y = (float(m.group(1)) if (m := NUMBER.match(k)) else 0.0 for k in (a, b))
            return (x > y) - (x < y)
        if mods & {"d", "f", "i"}:
            x, y = self.runes(a, mods), self.runes(b, mods)
            return (x > y) - (x < y)
        return (a > b) - (a < b)

    def compare(self, a, b, withtiebreaker=True):
        for index, key in enumerate(self.keys):
            if index == self.tiebreaker and not withtiebreaker:
                continue
            r = self.comparekey(self.extract(a, key), self.extract(b, key), key[4])
            if r:
                return -r if "r" in key[4] else r
        return 0

    def sort(self, data):
        lines = [l + b"\n" for l in data.split(b"\n")]
        if lines[-1] == b"\n" and data.endswith(b"\n") or data == b"":
            lines.pop()
        lines.sort(key=functools.cmp_to_key(self.compare))
        out = []
        for i, line in enumerate(lines):
            if self.unique and i > 0 and self.compare(lines[i - 1], line, False) == 0:
                continue
            out.append(line)
        return b"".join(out)


def randomline(rng):
    return "".join(rng.choice(FRAGMENTS) for _ in range(rng.randint(0, 9)))


def randomkey(rng):
    def part(blank):
        text = str(rng.randint(1, 4))
        if rng.random() < 0.4:
            text += "." + str(rng.randint(1, 4))
        return text + "".join(rng.sample(blank + "dfinr", rng.randint(0, 2)))
    text = part("b")
    if rng.random() < 0.6:
        end = part("b")
        if rng.random() < 0.2:
            end = "0"
        text += "," + end
    return text


def randomoptions(rng):
    options = []
    for _ in range(rng.randint(0, 4)):
        roll = rng.random()
        if roll < 0.45:
            options.append(("k", randomkey(rng)))
        elif roll < 0.55:
            options.append(("t", rng.choice([":", ",", "ab", " "])))
        elif roll < 0.65:
            options.append(("u", None))
        else:
            options.append((rng.choice("bdfinr"), None))
    return options


def argv(options):
    words = []
    for letter, value in options:
        words += [f"-{letter}"] + ([value] if value is not None else [])
    return words


def main():
    box = sys.argv[1]
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 12
    rng = random.Random(seed)
    failed = 0
    for number in range(cases):
        options = randomoptions(rng)
        lines = [randomline(rng) for _ in range(rng.randint(0, count))]
        data = "\n".join(lines).encode()
        if rng.random() < 0.7 and lines:
            data += b"\n"
        expected = Model(options).sort(data)
        words = ["sort"] + argv(options)
        got = subprocess.run([box] + words, input=data, capture_output=True)
        problem = None
        if got.returncode != 0 or got.stdout != expected:
            problem = f"status {got.returncode} {got.stderr!r}"
        else:
            # The sorted output passes the check with the same keys.
            checked = subprocess.run([box, "sort", "-c"] + argv(options), input=got.stdout,
                                     capture_output=True)
            if checked.returncode != 0:
                problem = f"check of the output: {checked.stderr!r}"
        if problem:
            failed += 1
            print(f"FAIL {number}: {' '.join(words)} on {data[:300]!r}: {problem}")
            if len(expected) < 400:
                print(f"    expected {expected!r}\n    got      {got.stdout!r}")
            if failed > 5:
                break
    print(f"{cases} random cases, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
