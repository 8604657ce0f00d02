# cp: pairing of operands, links under -R/-H/-L/-P, trees, modes, special files.
from harness import case

USAGE = "usage: cp [-afpv] [-R [-H | -L | -P]] source ... dest\n"
USER = "korel-test"
TREE = {
    "src/f": "file\n",
    "src/sub/g": "g\n",
    "src/sub/deep/h": "h\n",
    "src/l": {"symlink": "f"},
    "src/abs": {"symlink": "../outside"},
    "outside": "out\n",
}


def sh(script, **kw):
    """A command line run by the shell, the box reached through $KOREL_BOX."""
    return case(["sh", "-c", script], binary="/bin/sh", **kw)


def mode(path, octal):
    """A check that path has the permission bits octal less the umask."""
    return f'test "$(stat -c %a {path})" = "$(printf %o $(( {octal} & ~$(umask) )))"'


def asboth(**kw):
    """The same case as root and as the ordinary test user."""
    return [case(**kw), case(user=USER, **kw)]


CASES = [
    # Pairing: into a directory, onto a new name, with and without a slash.
    case(["cp", "a", "d"], files={"a": "x", "d": {"dir": True}}, after={"d/a": "x"}),
    case(["cp", "-v", "a", "d/"], files={"a": "x", "d": {"dir": True}},
         stdout="a -> d/a\n", after={"d/a": "x"}),
    case(["cp", "a", "new"], files={"a": "x"}, after={"new": "x", "a": "x"}),
    case(["cp", "a", "old"], files={"a": "new", "old": "old and longer"}, after={"old": "new"}),
    case(["cp", "-v", "a", "b", "d"], files={"a": "1", "b": "2", "d": {"dir": True}},
         stdout="a -> d/a\nb -> d/b\n", after={"d/a": "1", "d/b": "2"}),
    case(["cp", "-Rv", "x/", "d"], files={"x/y": "1", "d": {"dir": True}},
         stdout="x/ -> d/x\nx/y -> d/x/y\n", after={"d/x/y": "1"}),
    # Operand errors.
    case(["cp", "a"], files={"a": "x"}, stderr=USAGE, status=1),
    case(["cp"], stderr=USAGE, status=1),
    case(["cp", "-x", "a", "b"], files={"a": "x"}, stderr=USAGE, status=1),
    case(["cp", "a", "b", "f"], files={"a": "", "b": "", "f": ""},
         stderr="cp: f: not a directory\n", status=1),
    case(["cp", "a", "b", "nope"], files={"a": "", "b": ""},
         stderr="cp: stat nope: No such file or directory\n", status=1),
    case(["cp", "nope", "b"], stderr="cp: stat nope: No such file or directory\n", status=1),
    case(["cp", "nope", "a", "d"], files={"a": "x", "d": {"dir": True}},
         stderr="cp: stat nope: No such file or directory\n", status=1, after={"d/a": "x"}),
    case(["cp", "src", "d"], files=TREE, stderr="cp: src is a directory\n", status=1,
         after={"d": None}),
    # The same file, also through a second name: nothing is written.
    case(["cp", "a", "a"], files={"a": "x"}, stderr="cp: a -> a: same file\n", status=1,
         after={"a": "x"}),
    case(["cp", "a", "b"], files={"a": "x"}, setup="ln a b",
         stderr="cp: a -> b: same file\n", status=1, after={"a": "x"}),
    case(["cp", "a", "."], files={"a": "x"}, stderr="cp: a -> ./a: same file\n", status=1),
    # Trees: a new name, into an existing directory, merging into one.
    case(["cp", "-R", "src", "new"], files=TREE,
         after={"new/f": "file\n", "new/sub/deep/h": "h\n", "new/l": "file\n"},
         check="test -L new/l && test \"$(readlink new/l)\" = f && test -L new/abs"),
    case(["cp", "-r", "src", "d"], files=dict(TREE, d={"dir": True}),
         after={"d/src/f": "file\n", "d/src/sub/g": "g\n"}),
    case(["cp", "-R", "src/", "d/"], files=dict(TREE, **{"d/src/old": "old", "d/src": {"dir": True, "mode": 0o700}}),
         after={"d/src/f": "file\n", "d/src/old": "old"}, check=mode("d/src", 0o700)),
    # A link in the way of a directory is not filled through (a directory others can write).
    *asboth(argv=["cp", "-R", "src", "d"],
            files=dict(TREE, **{"d/src/sub": {"symlink": "../../elsewhere"}, "elsewhere": {"dir": True}}),
            stderr="cp: mkdir d/src/sub: File exists\n", status=1,
            after={"d/src/f": "file\n", "elsewhere/g": None, "elsewhere/deep": None}),
    # Links: the file pointed to without -R, the link with -R, the operand only with -H.
    case(["cp", "src/l", "c"], files=TREE, after={"c": "file\n"}, check="test ! -L c"),
    case(["cp", "-R", "src/l", "c"], files=TREE, check="test -L c && test \"$(readlink c)\" = f"),
    case(["cp", "-P", "src/l", "c"], files=TREE, check="test -L c"),
    case(["cp", "-RH", "src/abs", "c"], files=TREE, after={"c": "out\n"}, check="test ! -L c"),
    case(["cp", "-RH", "ln", "c"], files=dict(TREE, ln={"symlink": "src"}),
         check="test -d c && ! test -L c && test -L c/l && test -L c/abs"),
    case(["cp", "-RL", "src", "c"], files=TREE,
         after={"c/l": "file\n", "c/abs": "out\n"}, check="! test -L c/l && ! test -L c/abs"),
    # The last of -a, -H, -L, -P decides.
    case(["cp", "-aL", "src/l", "c"], files=TREE, after={"c": "file\n"}, check="! test -L c"),
    case(["cp", "-La", "src/l", "c"], files=TREE, check="test -L c"),
    # A directory into itself is refused before anything is made.
    case(["cp", "-R", "src", "src/sub"], files=TREE,
         stderr="cp: src -> src/sub/src: directory into itself\n", status=1,
         after={"src/sub/src": None}),
    case(["cp", "-R", "src", "src/new"], files=TREE,
         stderr="cp: src -> src/new: directory into itself\n", status=1,
         after={"src/new": None}),
    case(["cp", "-R", "src/", "src/sub/"], files=TREE,
         stderr="cp: src/ -> src/sub/src: directory into itself\n", status=1),
    case(["cp", "-R", ".", "d"], files={"d": {"dir": True}},
         stderr="cp: . -> d/.: directory into itself\n", status=1),
    # With -L a link back to an ancestor is met again and skipped.
    case(["cp", "-RL", "t", "c"], files={"t/a/f": "1", "t/a/up": {"symlink": ".."}},
         after={"c/a/f": "1", "c/a/up": None}),
    case(["cp", "-RL", "t", "t2"], files={"t/f": "1", "t/self": {"symlink": "."}},
         after={"t2/f": "1", "t2/self": None}),
    # Without -p the copy has the permission bits only, less the umask.
    case(["cp", "s", "c"], files={"s": {"data": "x", "mode": 0o6755}}, check=mode("c", 0o755)),
    case(["cp", "s", "c"], files={"s": {"data": "x", "mode": 0o6755}}, user=USER,
         check=mode("c", 0o755)),
    case(["cp", "-p", "s", "c"], files={"s": {"data": "x", "mode": 0o4750}},
         check='test "$(stat -c %a c)" = 4750'),
    case(["cp", "-R", "d", "c"], files={"d/x": "1", "d": {"dir": True, "mode": 0o3775}},
         check=mode("c", 0o775)),
    # An existing file keeps its mode; -p sets the source's.
    case(["cp", "a", "b"], files={"a": {"data": "1", "mode": 0o755}, "b": {"data": "", "mode": 0o600}},
         check='test "$(stat -c %a b)" = 600', after={"b": "1"}),
    case(["cp", "-p", "a", "b"], files={"a": {"data": "1", "mode": 0o751}, "b": {"data": "", "mode": 0o600}},
         check='test "$(stat -c %a b)" = 751'),
    # -p and -a keep times (with nanoseconds) and the mode, of directories after their contents.
    case(["cp", "-p", "a", "b"], files={"a": "x"},
         setup="touch -d '2001-02-03 04:05:06.123456789' a",
         check='test "$(stat -c %y b)" = "$(stat -c %y a)"'),
    case(["cp", "-a", "d", "c"], files={"d/x": "1", "d/l": {"symlink": "x"}, "d": {"dir": True, "mode": 0o750}},
         setup="touch -h -d '2001-02-03 04:05:06' d/l d/x d",
         check='test "$(stat -c %Y c)" = "$(stat -c %Y d)" && test "$(stat -c %Y c/x)" = "$(stat -c %Y d/x)"'
               ' && test "$(stat -c %Y c/l)" = "$(stat -c %Y d/l)" && test "$(stat -c %a c)" = 750'),
    # A read-only source directory can be copied by its owner; the copy ends read-only.
    *asboth(argv=["cp", "-R", "ro", "c"],
            files={"ro/f": "1", "ro/sub/g": "2", "ro/sub": {"dir": True, "mode": 0o555},
                   "ro": {"dir": True, "mode": 0o555}},
            after={"c/f": "1", "c/sub/g": "2"}, check=mode("c", 0o555) + " && " + mode("c/sub", 0o555)),
    # Also when the umask takes the owner's write bit; the copy ends with the umask's mode.
    *asboth(argv=["sh", "-c", 'umask 0222 && "$KOREL_BOX" cp -R d c'], binary="/bin/sh",
            files={"d/sub/x": "1", "d/sub": {"dir": True, "mode": 0o755}, "d": {"dir": True, "mode": 0o755}},
            after={"c/sub/x": "1"},
            check='test "$(stat -c %a c)" = 555 && test "$(stat -c %a c/sub)" = 555'),
    *asboth(argv=["cp", "-pR", "ro", "c"],
            files={"ro/f": "1", "ro": {"dir": True, "mode": 0o500}},
            after={"c/f": "1"}, check='test "$(stat -c %a c)" = 500'),
    # A file that cannot be read: reported, the rest of the tree still copied.
    case(["cp", "-R", "t", "c"], files={"t/a": "1", "t/z": {"data": "2", "mode": 0}}, user=USER,
         stderr="cp: open t/z: Permission denied\n", status=1, after={"c/a": "1", "c/z": None}),
    case(["cp", "-R", "t", "c"], files={"t/a": "1", "t/z": {"data": "2", "mode": 0}},
         after={"c/a": "1", "c/z": "2"}),
    # A destination that cannot be written: -f removes it and tries again.
    case(["cp", "a", "b"], files={"a": "new", "b": {"data": "old", "mode": 0o444}}, user=USER,
         stderr="cp: creat b: Permission denied\n", status=1, after={"b": "old"}),
    case(["cp", "-f", "a", "b"], files={"a": "new", "b": {"data": "old", "mode": 0o444}}, user=USER,
         after={"b": "new"}),
    # A link whose target cannot be read (another user's process) is a failure.
    case(["cp", "-R", "/proc/1/cwd", "c"], user=USER,
         stderr="cp: readlink /proc/1/cwd: Permission denied\n", status=1, after={"c": None}),
    # A link onto an existing name needs -f.
    case(["cp", "-R", "src/l", "x"], files=dict(TREE, x="old"),
         stderr="cp: symlink x -> f: File exists\n", status=1, after={"x": "old"}),
    case(["cp", "-Rf", "src/l", "x"], files=dict(TREE, x="old"),
         check='test "$(readlink x)" = f'),
    # -p when the owner cannot be kept: the mode still applies, without set-id bits.
    case(["sh", "-c", '"$KOREL_BOX" cp -p "$(cat ext)/s" c; echo $?'], binary="/bin/sh", user=USER,
         setup='d=$(env -u TMPDIR mktemp -d) && echo "$d" > ext && echo x > "$d/s" && chmod 4755 "$d/s" && chmod 755 "$d"',
         stdout="1\n", stderr="cp: chown c: Operation not permitted\n",
         check='r=0; test "$(stat -c %a c)" = 755 || r=1; rm -rf "$(cat ext)"; exit $r'),
    # Special files: a tree copy makes FIFOs (and, as root, devices) instead of reading them.
    case(["cp", "-R", "t", "c"], files={"t/p": {"fifo": True}, "t/f": "1"}, timeout=10,
         after={"c/f": "1"}, check="test -p c/p"),
    case(["cp", "-R", "t", "c"], files={"t/p": {"fifo": True}}, user=USER, timeout=10,
         check="test -p c/p"),
    case(["cp", "-a", "p", "c"], files={"p": {"fifo": True}}, timeout=10, check="test -p c"),
    sh('if mknod t/null c 1 3 2>/dev/null; then "$KOREL_BOX" cp -R t c && test -c c/null'
       ' && test "$(stat -c %t:%T c/null)" = 1:3; else "$KOREL_BOX" cp -R t c; fi',
       files={"t/f": "1"}, after={"c/f": "1"}, timeout=10),
    # Contents: larger than one piece, a file whose size the file system does not know.
    sh('head -c 1000000 /dev/urandom > big && "$KOREL_BOX" cp big c && cmp big c'),
    sh('"$KOREL_BOX" cp /proc/version v && cmp v /proc/version'),
    sh('d=$(mktemp -d /dev/shm/korel-cp.XXXXXX) || exit 0; head -c 300000 /dev/urandom > big &&'
       ' "$KOREL_BOX" cp big "$d/c" && "$KOREL_BOX" cp "$d/c" back; r=$?; cmp big back || r=1; rm -rf "$d"; exit $r'),
    case(["cp", "empty", "c"], files={"empty": ""}, after={"c": ""}),
    # A deep tree (paths of 1,900 bytes, one open directory a level).
    sh('p=t; for i in $(seq 950); do p=$p/d; done; mkdir -p $p && echo x > $p/f &&'
       ' "$KOREL_BOX" cp -R t c && test "$(cat "c${p#t}/f")" = x && "$KOREL_BOX" rm -r t c', timeout=60),
    # -v output goes through the closing check.
    case(["cp", "-v", "a", "b"], files={"a": "x"}, stdout_file="/dev/full",
         stderr="cp: ferror <stdout>: No space left on device\n", status=1, after={"b": "x"}),
    # A copy keeps the holes of a sparse file, with the same contents.
    sh('"$KOREL_BOX" cp s c && test "$(du -k c | cut -f1)" -lt 1024 && cmp s c && '
       '"$KOREL_BOX" cp e f && test "$(du -k f | cut -f1)" = 0 && test "$(stat -c %s f)" = 1073741824',
       setup="printf a > s && truncate -s 1G s && printf b >> s && truncate -s 1G e"),
]
