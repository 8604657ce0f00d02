# uudecode: round trips, every decoder message (an existing target keeps its
# content and mode, a new one is not left behind), targets that are no regular
# file, special bits, a planted link, a swap race, slow input and a full disk.
import base64
import binascii
import random

from harness import case, Pattern

USER = "korel-test"
rng = random.Random(2141)
SIZES = [0, 1, 2, 44, 45, 46, 1 << 20]
DATA = {n: rng.randbytes(n) for n in SIZES}
BIG = rng.randbytes(3 << 20)


def traditional(data, mode="644", name="out"):
    body = b"".join(binascii.b2a_uu(data[i:i + 45], backtick=True) for i in range(0, len(data), 45))
    return f"begin {mode} {name}\n".encode() + body + b"`\nend\n"


def base64text(data, mode="644", name="out"):
    b = base64.b64encode(data)
    return f"begin-base64 {mode} {name}\n".encode() + b"".join(b[i:i + 60] + b"\n" for i in range(0, len(b), 60)) \
        + b"====\n"


def modeis(path, mode):
    return f'test "$(stat -c %a {path})" = {mode}'


OLD = {"out": {"data": "old", "mode": 0o640}}
KEPT = f'test "$(cat out)" = old && {modeis("out", 640)}'

CASES = []
for n, data in DATA.items():
    for text in (traditional(data, "640"), base64text(data, "640")):
        CASES.append(case(["uudecode"], stdin=text, after={"out": data}, check=modeis("out", 640),
                          name=f"round trip of {n} bytes, {text[:12]!r}"))

# Text that must not decode: the message, status 1, the old target untouched and no new one.
BROKEN = [
    (b"", "empty or nil header string"),
    (b"\n", "empty or nil header string"),
    (b"begin 644 out", "header string too long or non-newline terminated file"),
    (b"begin 644 " + b"x" * 5000 + b"\n", "header string too long or non-newline terminated file"),
    (b"begin644 out\n", "malformed mode string in header, expected ' '"),
    (b"begin 644 \r\n", "header string does not contain output file"),
    (b"begin-base64x 644 out\n====\n", "unknown header begin-base64x:"),
    (b"begin 9z out\n`\nend\n", "9z: invalid mode"),
    (b"begin 644 out\n#86)C", "no newline found, aborting"),
    (b"begin 644 out\n#86)C\n`\nend", 'invalid uudecode footer "end" not found'),
    (b"begin 644 out\n#8\x7f)C\n`\nend\n", "character \x7f out of range: [32-96]"),
    (b"begin 644 out\n#8\n`\nend\n", "character \0 out of range: [32-96]"),
    (b"begin 644 out\n#86)C\n`\nend\r\n", 'invalid uudecode footer "end" not found'),
    (b"begin 644 out\n#86)C\n`\n", "getline: Success"),
    (b"begin 644 out\n#86)C\n", "getline: Success"),
    (b"begin-base64 644 out\nYWJj\n", '2: invalid uudecode footer "====" not found'),
    (b"begin-base64 644 out\nY=Jj\n====\n", '1: unexpected "="appeared'),
    (b"begin-base64 644 out\nYW\x80j\n====\n", '1: invalid byte "\x80"'),
    (b"begin-base64 644 out\nYW*j\n====\n", '1: invalid byte "*"'),
    (b"begin-base64 644 out\nYWI=\nYW==\n", '2: invalid byte "Y" after padding'),
]
for text, message in BROKEN:
    expected = b"uudecode: " + message.encode("latin-1") + b"\n"
    CASES += [
        case(["uudecode"], stdin=text, files=OLD, stderr=expected, status=1, check=KEPT,
             name=f"{message!r} keeps the old target"),
        case(["uudecode"], stdin=text, stderr=expected, status=1, after={"out": None},
             name=f"{message!r} leaves no new target"),
    ]

SAFETY = b"uudecode: for safety uudecode operates only on regular files and /dev/stdout\n"


def refused(name):
    return SAFETY + f"uudecode: fopen {name}: Operation not permitted\n".encode()


for user in (None, USER):
    who = f" as {user}" if user else ""
    CASES += [
        case(["uudecode"], stdin=traditional(b"x", name="link"), user=user,
             files={"keep": {"data": "keep", "mode": 0o644}, "link": {"symlink": "keep"}},
             stderr=refused("link"), status=1, after={"keep": "keep"}, check=modeis("keep", 644),
             name="a symbolic link is refused" + who),
        case(["uudecode"], stdin=traditional(b"x", name="d"), user=user, files={"d": {"dir": True}},
             stderr=refused("d"), status=1, name="a directory is refused" + who),
        case(["uudecode"], stdin=traditional(b"x", name="fifo"), user=user, files={"fifo": {"fifo": True}},
             stderr=refused("fifo"), status=1, timeout=10, name="a FIFO is refused without waiting" + who),
        case(["uudecode"], stdin=traditional(b"x", name="/dev/null"), user=user,
             stderr=refused("/dev/null"), status=1, name="/dev/null is refused" + who),
        # No set-user-ID, set-group-ID or sticky bit, whatever the header asks.
        case(["uudecode"], stdin=traditional(b"x", "4755"), user=user, after={"out": b"x"},
             check=modeis("out", 755), name="begin 4755 gives 0755" + who),
        case(["uudecode"], stdin=traditional(b"x", "7777"), user=user, after={"out": b"x"},
             check=modeis("out", 777), name="begin 7777 gives 0777" + who),
        case(["uudecode"], stdin=traditional(b"x", "u+s,g+s"), user=user, after={"out": b"x"},
             check=modeis("out", 0), name="begin u+s,g+s gives 0" + who),
    ]

# Another user's link in a sticky shared directory, pointing at one of ours.
PLANTED = ("mkdir shared && chmod 1777 shared && echo secret > victim && chmod 600 victim && "
           f"ln -s ../victim shared/x && chown -h {USER} shared/x")

# While uudecode runs again and again, another process keeps exchanging the target
# with a link to an outside file; the outside file must keep its content and mode.
RACE = r'''
import ctypes, os, subprocess, sys, time
box = os.environ["KOREL_BOX"]
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
with open("outside", "w") as f:
    f.write("keep")
os.chmod("outside", 0o644)
open("target", "w").close()
os.symlink(os.path.abspath("outside"), "spare")
pid = os.fork()
if pid == 0:
    end = time.monotonic() + 20
    while time.monotonic() < end and not os.path.exists("stop"):
        libc.renameat2(AT_FDCWD, b"target", AT_FDCWD, b"spare", RENAME_EXCHANGE)
    os._exit(0)
text = b"begin 4777 target\n#86)C\n`\nend\n"
for _ in range(300):
    subprocess.run([box, "uudecode"], input=text, stderr=subprocess.DEVNULL)
open("stop", "w").close()
os.waitpid(pid, 0)
st = os.stat("outside")
with open("outside") as f:
    content = f.read()
ok = content == "keep" and (st.st_mode & 0o7777) == 0o644
print("kept" if ok else f"outside changed: {content!r} {oct(st.st_mode)}")
'''

# Slow input from a FIFO: until the footer arrives, the old target stays as it was.
SLOW = r'''
import os, subprocess, time
box = os.environ["KOREL_BOX"]
with open("out", "w") as f:
    f.write("old")
os.mkfifo("in")
proc = subprocess.Popen([box, "uudecode", "in"])
with open("in", "wb") as f:
    f.write(b"begin 644 out\n#86)C\n")
    f.flush()
    for _ in range(50):  # bounded: the decoder has read the header and a line by now or soon
        time.sleep(0.01)
        with open("out") as g:
            if g.read() != "old":
                print("target changed before the footer")
                break
    f.write(b"`\nend\n")
proc.wait(timeout=10)
with open("out") as g:
    print(g.read(), proc.returncode)
'''

# A target on a 64 KiB file system (in a mount namespace of its own): the failed
# write is reported and fails.
FULL = r'''
import os, subprocess, sys
box = os.environ["KOREL_BOX"]
os.mkdir("small")
subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", "small"], check=True)
try:
    data = os.urandom(200000)
    import binascii
    text = b"begin 644 small/big\n" + b"".join(binascii.b2a_uu(data[i:i + 45], backtick=True)
                                              for i in range(0, len(data), 45)) + b"`\nend\n"
    r = subprocess.run([box, "uudecode"], input=text, capture_output=True)
    sys.stderr.buffer.write(r.stderr)
    print(r.returncode)
finally:
    subprocess.run(["umount", "small"])
'''

CASES += [
    case(["uudecode"], stdin=traditional(b"x", name="shared/x"), setup=PLANTED, stderr=refused("shared/x"),
         status=1, after={"victim": "secret\n"}, check=modeis("victim", 600),
         name="another user's link in a sticky directory is refused"),
    case(["python3", "-c", RACE], binary="/usr/bin/python3", stdout="kept\n", timeout=120,
         name="a target swapped for a link never writes through it"),
    case(["python3", "-c", SLOW], binary="/usr/bin/python3", stdout="abc 0\n", timeout=30,
         name="slow input keeps the old target until it decoded"),
    case(["unshare", "-m", "python3", "-c", FULL], binary="/usr/bin/unshare", stdout="1\n",
         stderr="uudecode: ferror small/big: No space left on device\n", timeout=30,
         name="a full file system fails with the closing check"),
    # Past 1 MiB the data waits in an unnamed temporary file; broken text still costs nothing.
    case(["uudecode"], stdin=base64text(BIG, "600"), after={"out": BIG}, check=modeis("out", 600),
         name="3 MiB through the temporary file"),
    case(["uudecode"], stdin=base64text(BIG)[:-5], files=OLD, status=1, check=KEPT,
         stderr=Pattern(r"uudecode: \d+: invalid uudecode footer \"====\" not found\n"),
         name="3 MiB without its footer keeps the old target"),
    # -o names the target; "-" and /dev/stdout stream and set no mode.
    case(["uudecode", "-o", "other"], stdin=traditional(b"abc", "600"), after={"other": b"abc", "out": None},
         check=modeis("other", 600)),
    case(["uudecode", "-o", "-"], stdin=base64text(b"abc"), stdout=b"abc", after={"out": None}),
    case(["uudecode", "-m"], stdin=traditional(b"abc", name="/dev/stdout"), stdout=b"abc"),
    case(["uudecode", "-o", "-"], stdin=traditional(b"abc"), stdout_file="/dev/full",
         stderr="uudecode: ferror <stdout>: No space left on device\n", status=1),
    # Blanks and carriage returns inside base64 are skipped; the footer's "=" completes a quantum.
    case(["uudecode", "-o", "-"], stdin=b"begin-base64 644 out\nY W\rJj\n====\n", stdout=b"abc"),
    case(["uudecode", "-o", "-"], stdin=b"begin-base64 644 out\nYQ\n====\n", stdout=b"a"),
    # A header naming its own input decodes it whole first.
    case(["uudecode", "self"], files={"self": traditional(b"hello\n", name="self")}, after={"self": b"hello\n"}),
    case(["uudecode", "d"], files={"d": {"dir": True}}, stderr="uudecode: d: read error: Is a directory\n", status=1),
    case(["uudecode"], stdin=traditional(b"x", name="f/x"), files={"f": "keep"},
         stderr="uudecode: lstat f/x: Not a directory\nuudecode: fopen f/x: Not a directory\n", status=1,
         after={"f": "keep"}),
    case(["uudecode", "-x"], stderr="usage: uudecode [-m] [-o output] [file]\n", status=1),
    case(["uudecode", "a", "b"], stderr="usage: uudecode [-m] [-o output] [file]\n", status=1),
    case(["uudecode", "missing"], stderr="uudecode: fopen missing: No such file or directory\n", status=1),
]
