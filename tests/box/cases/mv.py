# mv: renames, and moves across file systems (to a scratch directory on /dev/shm)
# that behave like a rename and leave the source only when its copy failed.
from harness import case

USAGE = "usage: mv [-f] source ... dest\n"
USER = "korel-test"
DATE = "2001-02-03 04:05:06"
# A tree with a link, a FIFO, odd modes and old times.
TREE = {"t/f": {"data": "f\n", "mode": 0o640}, "t/sub/g": "g\n", "t/l": {"symlink": "f"},
        "t/p": {"fifo": True}, "t/sub": {"dir": True, "mode": 0o750}}
# (The harness gives the test user the files, but not the links.)
TIMES = f"chown -h {USER}:{USER} t/l && touch -h -d '{DATE}' t/f t/l t/sub/g t/sub t"
SAME_TREE = ("test ! -e t && test \"$(cat shm/t/f)\" = f && test \"$(cat shm/t/sub/g)\" = g"
             " && test -L shm/t/l && test \"$(readlink shm/t/l)\" = f && test -p shm/t/p"
             " && test \"$(stat -c %a shm/t/f)\" = 640 && test \"$(stat -c %a shm/t/sub)\" = 750"
             f" && for x in t t/f t/l t/sub t/sub/g; do"
             f" test \"$(stat -c %Y shm/$x)\" = \"$(date -d '{DATE}' +%s)\" || exit 1; done")


def xdev(argv, setup="", check="true", **kw):
    """A case with shm, a link to a fresh directory on another file system."""
    prepare = 'd=$(mktemp -d /dev/shm/korel-mv.XXXXXX) && chmod 755 "$d" && ln -s "$d" shm'
    if setup:
        prepare += " && " + setup
    cleanup = f'({check}); r=$?; "$KOREL_BOX" rm -rf "$(readlink shm)"; exit $r'
    return case(argv, setup=prepare, check=cleanup, **kw)



def xboth(argv, **kw):
    """A move across file systems as root and as the ordinary test user."""
    return [xdev(argv, **kw), xdev(argv, user=USER, **kw)]


CASES = [
    case(["mv"], stderr=USAGE, status=1),
    case(["mv", "a"], files={"a": ""}, stderr=USAGE, status=1),
    case(["mv", "-x", "a", "b"], files={"a": ""}, stderr=USAGE, status=1),
    case(["mv", "-f", "a", "b"], files={"a": "x"}, after={"a": None, "b": "x"}),
    case(["mv", "a", "b"], files={"a": "x", "b": "old"}, after={"a": None, "b": "x"}),
    case(["mv", "a", "b", "d"], files={"a": "1", "b": "2", "d": {"dir": True}},
         after={"a": None, "b": None, "d/a": "1", "d/b": "2"}),
    case(["mv", "t/", "d"], files={"t/x": "1", "d": {"dir": True}}, after={"d/t/x": "1", "t": None}),
    case(["mv", "a", "a"], files={"a": "x"}, stderr="mv: a -> a: same file\n", status=1,
         after={"a": "x"}),
    case(["mv", "a", "b"], files={"a": "x"}, setup="ln a b",
         stderr="mv: a -> b: same file\n", status=1, check="test -f a && test -f b"),
    case(["mv", "a", "b", "f"], files={"a": "", "b": "", "f": ""},
         stderr="mv: f: not a directory\n", status=1, after={"a": ""}),
    case(["mv", "a", "b", "nope"], files={"a": "", "b": ""},
         stderr="mv: stat nope: No such file or directory\n", status=1),
    # A failed rename ends the run: later operands stay where they are.
    case(["mv", "nope", "a", "d"], files={"a": "x", "d": {"dir": True}},
         stderr="mv: nope -> d/nope: No such file or directory\n", status=1, after={"a": "x"}),
    case(["mv", "d", "d/sub"], files={"d/sub/x": ""},
         stderr="mv: d -> d/sub/d: Invalid argument\n", status=1, after={"d/sub/x": ""}),
    case(["mv", "r/a", "b"], files={"r/a": "x", "r": {"dir": True, "mode": 0o555}}, user=USER,
         stderr="mv: r/a -> b: Permission denied\n", status=1, after={"r/a": "x"}),
    # Across file systems: the same tree (links, FIFOs, modes, times) and no source.
    *xboth(["mv", "t", "shm/t"], files=TREE, setup=TIMES, check=SAME_TREE),
    *xboth(["mv", "t", "shm"], files=TREE, setup=TIMES, check=SAME_TREE),
    *xboth(["mv", "a", "shm/b"], files={"a": {"data": "x", "mode": 0o604}},
           check='test ! -e a && test "$(cat shm/b)" = x && test "$(stat -c %a shm/b)" = 604'),
    *xboth(["mv", "l", "shm"], files={"l": {"symlink": "nowhere"}}, setup=f"chown -h {USER}:{USER} l",
           check='test ! -L l && test "$(readlink shm/l)" = nowhere'),
    xdev(["sh", "-c", 'mknod t/null c 1 3 2>/dev/null || exit 0; "$KOREL_BOX" mv t shm &&'
          ' test -c shm/t/null && test "$(stat -c %t:%T shm/t/null)" = 1:3 && test ! -e t'],
         binary="/bin/sh", files={"t/f": ""}),
    # Hard links stay links (one inode for all names moved), and holes stay holes.
    *xboth(["mv", "t", "shm"], files={"t/a": "x\n", "t/sub/n": ""},
           setup="ln t/a t/b && ln t/a t/sub/c && ln t/sub/n t/m",
           check='test ! -e t && i=$(stat -c %i shm/t/a) && test "$(stat -c %h shm/t/a)" = 3 && '
                 'test "$(stat -c %i shm/t/b)" = $i && test "$(stat -c %i shm/t/sub/c)" = $i && '
                 'test "$(stat -c %i shm/t/m)" = "$(stat -c %i shm/t/sub/n)" && test "$(cat shm/t/b)" = x'),
    *xboth(["mv", "a", "b", "shm"], files={"a": "x"}, setup="ln a b",
           check='test "$(stat -c %i shm/a)" = "$(stat -c %i shm/b)" && test ! -e a && test ! -e b'),
    *xboth(["mv", "t", "shm"], files={"t/s": "a"},
           setup="truncate -s 2G t/s && printf b >> t/s && truncate -s 4G t/e",
           check='test ! -e t && test "$(du -k shm/t/s | cut -f1)" -lt 1024 && '
                 'test "$(stat -c %s shm/t/s)" = 2147483649 && test "$(stat -c %s shm/t/e)" = 4294967296 && '
                 'test "$(du -k shm/t/e | cut -f1)" = 0 && test "$(head -c 1 shm/t/s)" = a && '
                 'test "$(tail -c 1 shm/t/s)" = b && cmp -s -n 1000000 -i 1:1 shm/t/s /dev/zero'),
    # A file of the tree that cannot be copied: the whole source stays, status 1.
    xdev(["mv", "t", "shm"], files={"t/a": "1", "t/z": {"data": "2", "mode": 0}}, user=USER,
         stderr="mv: open t/z: Permission denied\n", status=1, after={"t/a": "1", "t/z": "2"}),
    # A destination that fills up halfway through a file: the source stays whole.
    case(["sh", "-c", 'mkdir small && unshare -m sh -c \'mount -t tmpfs -o size=256k tmpfs small &&'
          ' "$KOREL_BOX" mv t small; echo $?; test ! -e small/t/big || test "$(wc -c < small/t/big)" -lt 400000\''],
         binary="/bin/sh", files={"t/a": "a", "t/big": "x" * 400000}, stdout="1\n",
         stderr="mv: write small/t/big: No space left on device\n",
         after={"t/a": "a", "t/big": "x" * 400000}),
    # Each source is judged by its own copy: a failed one does not keep the next.
    xdev(["mv", "t", "b", "shm"], files={"t/z": {"data": "2", "mode": 0}, "b": "b"}, user=USER,
         stderr="mv: open t/z: Permission denied\n", status=1, after={"t/z": "2", "b": None},
         check='test "$(cat shm/b)" = b'),
    # A source that fails across file systems and one renamed into a directory: status 1.
    xdev(["mv", "shm/t", "b", "d"], files={"b": "b", "d": {"dir": True}}, user=USER,
         setup='mkdir shm/t && echo 2 > shm/t/z && chmod 0 shm/t/z && chown -R korel-test:korel-test shm/t',
         stderr="mv: open shm/t/z: Permission denied\n", status=1, after={"d/b": "b", "b": None},
         check="test -f shm/t/z"),
    # An existing destination is replaced as rename would replace it, never written through.
    *xboth(["mv", "a", "shm/x"], files={"a": "new", "victim": "v"},
           setup='ln -s "$PWD/victim" shm/x', after={"victim": "v", "a": None},
           check='test ! -L shm/x && test "$(cat shm/x)" = new'),
    *xboth(["mv", "a", "shm/x"], files={"a": "new"}, setup="echo old > shm/x",
           after={"a": None}, check='test "$(cat shm/x)" = new'),
    xdev(["mv", "d", "shm"], files={"d/x": "1"}, setup="mkdir shm/d",
         after={"d": None}, check='test "$(cat shm/d/x)" = 1'),
    xdev(["mv", "d", "shm"], files={"d/x": "1"}, setup="mkdir shm/d && touch shm/d/old",
         stderr="mv: d -> shm/d: Directory not empty\n", status=1, after={"d/x": "1"}),
    xdev(["mv", "d", "shm/f"], files={"d/x": "1"}, setup="touch shm/f",
         stderr="mv: d -> shm/f: Not a directory\n", status=1, after={"d/x": "1"}),
    xdev(["mv", "f", "shm"], files={"f": "1"}, setup="mkdir shm/f",
         stderr="mv: f -> shm/f: Is a directory\n", status=1, after={"f": "1"}),
]
