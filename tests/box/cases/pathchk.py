# pathchk: length limits, portable characters and leading hyphens; the first
# problem ends the run.
from harness import case

USAGE = "usage: pathchk [-pP] filename...\n"
LONG15 = "abcdefghijklmno"
# 255 bytes in components of 13, and one byte more.
P255 = ("abcdefghijklm/" * 19)[:255]
P256 = ("abcdefghijklm/" * 19)[:256]
C256 = "n" * 256
# 4095 bytes in short components: under the system's limit, and under pathchk's.
P4095 = ("a/" * 2048)[:4095]

CASES = [
    case(["pathchk", "a/b"]),
    case(["pathchk", "a/b"], files={"a/b": ""}),
    case(["pathchk", "x/y"], files={"x": ""}, stderr="pathchk: x/y: Not a directory\n", status=1),
    case(["pathchk", "-p", LONG15], stderr=f"pathchk: {LONG15}: includes component longer than 14 bytes\n",
         status=1),
    case(["pathchk", "-p", LONG15[:14]]),
    case(["pathchk", "-p", P256], stderr=f"pathchk: {P256}: is longer than 256 bytes\n", status=1),
    case(["pathchk", "-p", P255]),
    case(["pathchk", "-p", "a b"], stderr="pathchk: a b: nonportable character ' '\n", status=1),
    case(["pathchk", "-p", "caf\u00e9"], stderr="pathchk: caf\u00e9: nonportable character '\u00e9'\n", status=1),
    # The character shown is the first one alone, whatever follows it.
    case(["pathchk", "-p", "\u00e9\u00e8"], stderr="pathchk: \u00e9\u00e8: nonportable character '\u00e9'\n",
         status=1),
    case(["pathchk", "-p", "a \u00e9"], stderr="pathchk: a \u00e9: nonportable character ' '\n", status=1),
    case(["pathchk", "-p", "\u20ac"], stderr="pathchk: \u20ac: nonportable character '\u20ac'\n", status=1),
    # The character check comes before the length checks.
    case(["pathchk", "-p", LONG15 + " "], stderr=f"pathchk: {LONG15} : nonportable character ' '\n", status=1),
    case(["pathchk", "-P", ""], stderr="pathchk: empty filename\n", status=1),
    case(["pathchk", "-P", "a/-b"], stderr="pathchk: a/-b: leading '-' in component of filename\n", status=1),
    case(["pathchk", "-P", "--", "-b"], stderr="pathchk: -b: leading '-' in component of filename\n", status=1),
    case(["pathchk", "-P", "a-b/c-"]),
    case(["pathchk", "-pP", "a/-b c"], stderr="pathchk: a/-b c: leading '-' in component of filename\n",
         status=1),
    case(["pathchk", ""]),
    case(["pathchk", "-p", ""]),
    case(["pathchk", "ok", "x/y", "z/" + C256], files={"x": ""}, stderr="pathchk: x/y: Not a directory\n",
         status=1),
    case(["pathchk", C256], stderr=f"pathchk: {C256}: File name too long\n", status=1),
    case(["pathchk", "n" * 255]),
    case(["pathchk", P4095]),
    case(["pathchk", "-p", "a//b/"]),
    case(["pathchk"], stderr=USAGE, status=1),
    case(["pathchk", "-p"], stderr=USAGE, status=1),
    case(["pathchk", "-x", "a"], stderr=USAGE, status=1),
    # A directory the user may not search hides whether the name is there.
    case(["sh", "-c", 'mkdir -p locked && chmod 700 locked && exec setpriv --reuid=korel-test --regid=korel-test '
          '--clear-groups "$KOREL_BOX" pathchk locked/x'], binary="/bin/sh",
         stderr="pathchk: locked/x: Permission denied\n", status=1),
]
