# expr: precedence, strings and integers, ":" matching in characters, overflow,
# syntax errors and their statuses, and the closing check.
from harness import case

MAX, MIN = "9223372036854775807", "-9223372036854775808"


def ok(argv, out, status=0):
    return case(["expr"] + argv, stdout=out + "\n", status=status)


def error(argv, message, status=2):
    return case(["expr"] + argv, stderr=f"expr: {message}\n", status=status)


CASES = [
    ok(["1", "+", "2", "*", "3"], "7"),
    ok(["(", "1", "+", "2", ")", "*", "3"], "9"),
    ok(["7", "-", "2", "-", "1"], "4"),
    ok(["7", "/", "2"], "3"),
    ok(["-7", "%", "3"], "-1"),
    ok(["10", "<", "9"], "0", 1),
    ok(["a10", "<", "a9"], "1"),
    ok(["01", "=", "1"], "1"),
    ok(["b", ">=", "a"], "1"),
    ok(["a", "!=", "a"], "0", 1),
    ok(["", "|", "0"], "0", 1),
    ok(["0", "|", "b"], "b"),
    ok(["", "|", ""], "0", 1),
    ok(["a", "&", "b"], "a"),
    ok(["a", "&", "0"], "0", 1),
    ok(["abc", ":", r"a\(.\)"], "b"),
    ok(["abc", ":", "a."], "2"),
    ok(["abc", ":", "x"], "0", 1),
    ok(["abc", ":", r"x\(.\)"], "", 1),
    ok(["a12", ":", r"a\(.*\)"], "12"),
    # A group that takes no part in the match gives the empty string.
    ok(["b", ":", r"\(a\)*b"], "", 1),
    ok(["a", ":", r"\(b\)*a"], "", 1),
    # ":" counts and takes characters, not bytes.
    ok(["é", ":", "."], "1"),
    ok(["éa", ":", r".\(.\)"], "a"),
    ok(["héllo", ":", ".*"], "5"),
    # Deliberate: a leading "^" in the pattern is literal, "--" is a string,
    # and integers beyond 64 bits are strings.
    ok(["^a", ":", "^a"], "2"),
    ok(["a", ":", "^a"], "0", 1),
    ok(["--"], "--"),
    ok(["--", "=", "--"], "1"),
    ok(["99999999999999999999", "=", "99999999999999999999"], "1"),
    error(["99999999999999999999", "+", "1"], "syntax error: expected integer, got 99999999999999999999"),
    # 64-bit arithmetic at every overflow boundary.
    ok([MAX, "+", "0"], MAX),
    error([MAX, "+", "1"], "integer overflow"),
    error([MIN, "-", "1"], "integer overflow"),
    error([MIN, "*", "-1"], "integer overflow"),
    error([MIN, "/", "-1"], "integer overflow"),
    ok([MIN, "%", "-1"], "0", 1),
    ok(["3037000499", "*", "3037000499"], "9223372030926249001"),
    error(["3037000500", "*", "3037000500"], "integer overflow"),
    ok([MIN, "+", "1"], "-9223372036854775807"),
    error(["5", "/", "0"], "division by zero"),
    error(["5", "%", "0"], "division by zero"),
    error(["a", "+", "1"], "syntax error: expected integer, got a"),
    error([], "syntax error: missing expression"),
    error(["1", "+"], "syntax error: missing expression or extra operator"),
    error(["+", "+"], "syntax error: extra operator"),
    error(["(", ")"], "syntax error: empty ( )"),
    error(["1", ")"], "syntax error: extra )"),
    error(["(", "1"], "syntax error: extra ("),
    error(["1", "2"], "syntax error: extra expression"),
    error(["a", ":", r"\("], "invalid regex: Unmatched ( or \\(", 3),
    case(["expr", "1"], stdout_file="/dev/full",
         stderr="expr: ferror <stdout>: No space left on device\n", status=3),
]
