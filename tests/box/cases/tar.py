# tar: create, list, extract; names and links; compressors; hostile archives; terminals.
import os
import sys

from harness import case, ANY, Pattern

USER = "korel-test"
USAGE = ("usage: tar [-C dir] [-J | -Z | -a | -j | -z] -x [-m | -t] [-f file] [file ...]\n"
         "       tar [-C dir] [-J | -Z | -a | -j | -z] [-h] -c path ... [-f file]\n")
TREES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tartrees.py")
PY = "/usr/bin/python3"  # ordinary users can run this one
with open(TREES) as f:
    TREESCRIPT = f.read()


def sh(script, **kw):
    return case(["sh", "-c", script], binary="/bin/sh", **kw)


def py(script, **kw):
    return case(["python3", "-c", script], binary=PY, **kw)


T = '"$KOREL_BOX" tar'
# A fake compressor that fails, and one that is killed.
FAILING = {"bin/gzip": {"data": "#!/bin/sh\ncat >/dev/null; exit 1\n", "mode": 0o755}}
KILLED = {"bin/gzip": {"data": "#!/bin/sh\nkill -9 $$\n", "mode": 0o755}}

# Names that would drive a terminal: ESC sequences, a raw CSI byte, a C1 control
# in UTF-8 and bytes that are no UTF-8; on a terminal each shows as "?".
TTY = r'''
import os, pty, subprocess, sys, tarfile
names = [b"esc\x1b]0;owned\x07", b"csi\x9b31m", "c1\u0085x".encode(), b"bad\xff\xfe", "ok\u00e9".encode()]
with tarfile.open("t.tar", "w", format=tarfile.USTAR_FORMAT) as t:
    for n in names:
        info = tarfile.TarInfo(n.decode("utf-8", "surrogateescape"))
        t.addfile(info)
box = os.environ["KOREL_BOX"]
pid, fd = pty.fork()
if pid == 0:
    os.execv(box, [box, "tar", "-tf", "t.tar"])
out = b""
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
os.waitpid(pid, 0)
sys.stdout.write(repr(out.replace(b"\r\n", b"\n")) + "\n")
piped = subprocess.run([box, "tar", "-tf", "t.tar"], capture_output=True).stdout
sys.stdout.write("piped exact\n" if piped == b"\n".join(names) + b"\n" else f"piped {piped!r}\n")
'''

CASES = [
    # Usage: no mode, -c without paths, unknown letters, a value missing.
    case(["tar"], stderr=USAGE, status=1),
    case(["tar", "-c"], stderr=USAGE, status=1),
    case(["tar", "-cq", "x"], stderr=USAGE, status=1),
    case(["tar", "-tf"], stderr=USAGE, status=1),
    case(["tar", "-xf", "missing.tar"], stderr="tar: open missing.tar: No such file or directory\n",
         status=1),
    case(["tar", "-cf", "a.tar", "-C", "nowhere", "x"], stderr="tar: chdir nowhere: No such file or directory\n",
         status=1),

    # Create and list: the walk's names, -C before the walk, the last mode letter wins.
    sh(f'{T} -cf a.tar -C dir x y && {T} -tf a.tar && {T} -xtf a.tar',
       files={"dir/x": "1", "dir/y/z": "2"}, stdout="x\ny\ny/z\nx\ny\ny/z\n"),
    sh(f'{T} -cf - d | {T} -t && {T} -cf - d | {T} -tvf -', files={"d/x": "1"},
       stdout="d\nd/x\nd\nd/x\n"),
    # The archive never archives itself, also as a regular standard output.
    sh(f'{T} -cf d/a.tar d && {T} -tf d/a.tar', files={"d/x": "1"},
       stdout="d\nd/x\n", stderr=Pattern("tar: ignoring d/a.tar\n")),
    sh(f'{T} -c . > x.tar && {T} -tf x.tar', files={"a": "1"},
       stdout=".\n./a\n", stderr="tar: ignoring ./x.tar\n"),
    # -v of an archive on standard output goes to standard error, never into the archive.
    sh(f'{T} -cv d > x.tar && {T} -tf x.tar', files={"d/x": "1"},
       stdout="d\nd/x\n", stderr="d\nd/x\n"),
    sh(f'{T} -cvf x.tar d', files={"d/x": "1"}, stdout="d\nd/x\n"),
    # 99 bytes fit the name field; 100 end the run, as does a link target of 100.
    sh(f'{T} -cf x.tar {"n" * 99} && {T} -tf x.tar', files={"n" * 99: ""}, stdout="n" * 99 + "\n"),
    case(["tar", "-cf", "x.tar", "n" * 100], files={"n" * 100: ""},
         stderr="tar: strlcpy: input string too long\n", status=1),
    case(["tar", "-cf", "x.tar", "l"], files={"l": {"symlink": "t" * 100}},
         stderr="tar: strlcpy: input string too long\n", status=1),
    sh(f'{T} -cf x.tar l && {T} -tf x.tar', files={"l": {"symlink": "t" * 99}}, stdout="l\n"),
    # Only the permission bits are archived: 04755 is stored as 0000755.
    sh(f'{T} -cf x.tar s && od -An -c -j100 -N8 x.tar', files={"s": {"data": "", "mode": 0o4755}},
       stdout="   0   0   0   0   7   5   5  \\0\n"),
    # A number that does not fit its field.
    sh(f'chown 3000000 f && {T} -cf x.tar f', files={"f": ""},
       stderr="tar: snprintf: input number too large\n", status=1),
    # The data always equals the header's size: a file that reads longer is cut,
    # one that reads shorter is padded, both with a warning and status 1.
    sh(f'{T} -cf x.tar /proc/self/status; echo $?; {T} -tf x.tar',
       stdout="1\n/proc/self/status\n",
       stderr=Pattern(r"tar: /proc/self/status: file grew while being archived; cut to its first 0 bytes\n")),
    sh(f'f=/sys/kernel/mm/transparent_hugepage/enabled; test -f $f || exit 0; '
       f'{T} -cf x.tar $f; echo $?; {T} -xf x.tar && wc -c < ${{f#/}}',
       stdout=Pattern(r"(1\n4096\n)?"), stderr=Pattern(r"(tar: /sys/\S+: file shrank while being archived; "
                                                       r'padded with zeros\ntar: removing leading "/" from member names\n)?')),
    # -h archives what a link points to, never a link member with entries under it.
    sh(f'{T} -chf x.tar l f && mkdir o && {T} -xf x.tar -C o && ls -l o | cut -c1 | sort | tr -d "\\n"; '
       f'cat o/f o/l/x', files={"d/x": "in d", "f": {"symlink": "d/x"}, "l": {"symlink": "d"}},
       stdout="-dtin din d"),

    # Extract: operands select members by their full names; -v prints what was made.
    sh(f'{T} -cf x.tar a b c && rm a b c && {T} -xvf x.tar c a && ls', files={"a": "", "b": "", "c": ""},
       stdout="a\nc\na\nc\nx.tar\n"),
    # A directory's time is set after its contents; with -m it keeps the time of extraction.
    sh(f'touch -d 2001-01-01 d d/x && {T} -cf x.tar d && rm -r d && {T} -xf x.tar && '
       f'stat -c %y d d/x | cut -c1-4', files={"d/x": ""}, stdout="2001\n2001\n"),
    sh(f'touch -d 2001-01-01 d d/x && {T} -cf x.tar d && rm -r d && {T} -xmf x.tar && '
       f'stat -c %y d d/x | cut -c1-4 | grep -c 2001', files={"d/x": ""}, stdout="0\n", status=1),
    # Over an existing regular file: replaced; a hard link to it keeps the old data.
    sh(f'{T} -cf x.tar f && echo old > f && ln f keep && {T} -xf x.tar && cat f keep',
       files={"f": "new\n"}, stdout="new\nold\n"),
    # Over a non-empty directory: the removal is warned about and the directory kept.
    sh(f'{T} -cf x.tar d && touch d/extra && {T} -xf x.tar && ls d', files={"d/x": ""},
       stdout="extra\nx\n", stderr="tar: remove d: Directory not empty\n"),
    # Over a link the run did not make, a file replaces the link and leaves its target.
    sh(f'mv f g && {T} -cf x.tar g && mv g f && ln -s f g && {T} -xf x.tar && cat f g && test ! -L g',
       files={"f": "mine\n"}, stdout="mine\nmine\n"),
    # A read-only directory extracts with its contents, its mode set last.
    sh(f'chmod 555 d && {T} -cf x.tar d && chmod 755 d && rm -r d && {T} -xf x.tar && '
       f'stat -c %a d && cat d/x', files={"d/x": "x"}, stdout="555\nx", user=USER),
    # A truncated archive leaves an existing file whole and no temporary file behind.
    py('import os, subprocess; box = os.environ["KOREL_BOX"]\n'
       'open("big", "wb").write(b"z" * 5000)\n'
       'subprocess.run([box, "tar", "-cf", "x.tar", "big"], check=True)\n'
       'data = open("x.tar", "rb").read()[:512 + 1024]\n'
       'open("big", "w").write("old")\n'
       'r = subprocess.run([box, "tar", "-x"], input=data, capture_output=True)\n'
       'print(r.returncode, r.stderr.decode().strip(), open("big").read(), sorted(os.listdir(".")))\n',
       stdout="1 tar: unexpected end of archive old ['big', 'x.tar']\n"),
    # A write that fails ends the run and leaves the existing file as it was.
    sh(f'{T} -cf x.tar big && echo old > big && trap "" XFSZ && (ulimit -f 2; {T} -xf x.tar); '
       f'echo $?; cat big; ls -A', files={"big": "y" * 5000},
       stdout="1\nold\nbig\nx.tar\n", stderr="tar: write: File too large\n"),

    # Header checks, numbers and names.
    sh(f'{T} -cf x.tar a && printf "\\0\\0\\0\\0\\0\\0" | dd of=x.tar bs=1 seek=257 conv=notrunc 2>/dev/null && '
       f'{T} -tf x.tar', files={"a": ""}, stdout=ANY, stderr="tar: malformed tar archive: incorrect checksum\n",
       status=1),
    sh(f'{T} -cf x.tar a && printf "ustaq" | dd of=x.tar bs=1 seek=257 conv=notrunc 2>/dev/null && '
       f'{T} -tf x.tar', files={"a": ""}, stderr="tar: malformed tar archive: not ustar format\n", status=1),
    sh(f'{T} -cf x.tar a && dd if=/dev/zero of=x.tar bs=1 count=100 conv=notrunc 2>/dev/null && '
       f'{T} -tf x.tar', files={"a": ""}, stdout="", status=0),
    # GNU's own format ("ustar  ") passes the magic check.
    sh(f'tar --format=gnu -cf x.tar a && {T} -tf x.tar', files={"a": ""}, stdout="a\n"),
    # An archive read from a pipe in small pieces is read as from a file.
    sh(f'{T} -cf x.tar d && dd if=x.tar bs=7 2>/dev/null | {T} -t', files={"d/a": "1" * 700, "d/b": "2"},
       stdout=Pattern(r"d\nd/(a\nd/b|b\nd/a)\n")),
    # A seekable archive cut inside a skipped member's data is no clean end.
    sh(f'head -c 4000 /dev/zero > big && {T} -cf x.tar big && truncate -s 2048 x.tar && {T} -tf x.tar',
       stdout="big\n", stderr="tar: unexpected end of archive\n", status=1),

    # Compressors: both ways through each installed one, and their failures.
    sh(f'{T} -czf x.tgz d && tar -tzf x.tgz && tar -czf y.tgz d && {T} -tzf y.tgz', files={"d/x": ""},
       stdout="d\nd/x\nd/\nd/x\n"),
    sh(f'{T} -cjf x.tbz d && tar -tjf x.tbz && {T} -cJf x.txz d && tar -tJf x.txz', files={"d/x": ""},
       stdout="d\nd/x\nd\nd/x\n"),
    sh(f'{T} -cjf x d && {T} -xjf x -C o && {T} -caf y d && {T} -taf y', files={"d/x": "1", "o/": {"dir": True}},
       stdout="d\nd/x\n"),
    case(["tar", "-czf", "x.tgz", "d"], files={"d/x": ""}, env={"PATH": "/nonexistent"},
         stderr=Pattern(r"tar: execlp gzip: No such file or directory\n"
                        r"tar: (gzip exited with status 1|write: Broken pipe)\n"), status=1),
    case(["tar", "-tzf", "x.tgz"], files={"x.tgz": "irrelevant"}, env={"PATH": "/nonexistent"},
         stderr="tar: execlp gzip: No such file or directory\ntar: gzip exited with status 1\n", status=1),
    case(["tar", "-czf", "x.tgz", "d"], files={"d/x": "", **FAILING}, env={"PATH": "{dir}/bin:/usr/bin:/bin"},
         stderr="tar: gzip exited with status 1\n", status=1),
    case(["tar", "-czf", "x.tgz", "d"], files={"d/x": "", **KILLED}, env={"PATH": "{dir}/bin:/usr/bin:/bin"},
         stderr=Pattern(r"tar: (write: Broken pipe\n|gzip was killed by signal 9\n)"), status=1),
    sh(f'tar -czf x.tgz d && PATH="$PWD/bin:$PATH" {T} -tzf x.tgz', files={"d/x": "", **FAILING},
       stderr="tar: gzip exited with status 1\n", status=1),
    # A corrupt .tgz: the decompressor's verdict counts.
    sh(f'tar -czf x.tgz d && rm -r d && printf "garbage" >> x.tgz && {T} -xzf x.tgz', files={"d/x": ""},
       stderr=Pattern(r".*gzip: .*\ntar: gzip exited with status [12]\n"), status=1),
    sh(f'tar -czf x.tgz d && head -c 60 x.tgz > y.tgz && {T} -tzf y.tgz', files={"d/x": "x" * 9000},
       stdout=ANY, stderr=Pattern(r".*gzip: .*"), status=1),

    # On a terminal control characters in names show as "?"; pipes get the bytes.
    py(TTY, stdout="b'esc?]0;owned?\\ncsi?31m\\nc1?x\\nbad??\\nok\\xc3\\xa9\\n'\npiped exact\n"),

    # Whole trees both ways with GNU tar, and hostile archives, as root and as a user.
    case(["python3", "-c", TREESCRIPT, "roundtrip"], binary=PY, stdout="ok\n", timeout=60, name="roundtrip"),
    case(["python3", "-c", TREESCRIPT, "roundtrip"], binary=PY, stdout="ok\n", timeout=60, user=USER,
         name="roundtrip as a user"),
    case(["python3", "-c", TREESCRIPT, "hostile"], binary=PY, stdout="ok\n", timeout=60, name="hostile"),
    case(["python3", "-c", TREESCRIPT, "hostile"], binary=PY, stdout="ok\n", timeout=60, user=USER,
         name="hostile as a user"),
]
