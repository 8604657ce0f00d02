"""tar against whole trees: round trips with GNU tar, and hostile archives.

    python3 tartrees.py roundtrip     # in an empty scratch directory
    python3 tartrees.py hostile

Runs the box found in $KOREL_BOX; prints "ok" or one line per problem.
Run as root for owners and devices, or as an ordinary user.
"""

import hashlib
import io
import os
import shutil
import socket
import stat
import subprocess
import sys
import tarfile

BOX = os.environ["KOREL_BOX"]
ROOT = os.getuid() == 0
problems = []


def tar(*args, cwd=None, stdin=None):
    return subprocess.run([BOX, "tar", *args], cwd=cwd, input=stdin, capture_output=True)


def snapshot(top, skip=()):
    """Every name below top with what a user would compare: type, mode, owner, time, content."""
    seen = {}
    for root, dirs, files in os.walk(top):
        rel = os.path.relpath(root, top)
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(rel, d)) not in skip]
        for name in dirs + files:
            path = os.path.join(root, name)
            key = os.path.normpath(os.path.join(rel, name))
            if key in skip:
                continue
            st = os.lstat(path)
            what = [stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid]
            if not stat.S_ISDIR(st.st_mode) and not stat.S_ISLNK(st.st_mode):
                what.append(int(st.st_mtime))
            if stat.S_ISDIR(st.st_mode):
                what.append(int(st.st_mtime))
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    what.append(hashlib.sha256(f.read()).hexdigest())
            elif stat.S_ISLNK(st.st_mode):
                what.append(os.readlink(path))
            elif stat.S_ISCHR(st.st_mode) or stat.S_ISBLK(st.st_mode):
                what.append(st.st_rdev)
            seen[key] = what
    return seen


def compare(label, a, b):
    if a == b:
        return
    for key in sorted(set(a) | set(b)):
        if a.get(key) != b.get(key):
            problems.append(f"{label}: {key}: {a.get(key)} != {b.get(key)}")
            break


def maketree(top):
    os.makedirs(f"{top}/d/sub")
    with open(f"{top}/d/file", "wb") as f:
        f.write(os.urandom(70000))
    open(f"{top}/d/empty", "w").close()
    with open(f"{top}/d/exec", "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(f"{top}/d/exec", 0o755)
    os.symlink("file", f"{top}/d/link")
    os.symlink("/nowhere/at/all", f"{top}/d/dangling")
    os.link(f"{top}/d/file", f"{top}/d/hard")
    os.mkfifo(f"{top}/d/fifo", 0o640)
    # A name of 99 bytes fits the name field whole.
    long = "n" * (99 - len("d/sub/"))
    with open(f"{top}/d/sub/{long}", "w") as f:
        f.write("long")
    os.makedirs(f"{top}/d/ro/inner")
    with open(f"{top}/d/ro/inner/x", "w") as f:
        f.write("x")
    os.chmod(f"{top}/d/ro/inner", 0o555)
    os.chmod(f"{top}/d/ro", 0o555)
    if ROOT:
        os.mknod(f"{top}/d/null", 0o620 | stat.S_IFCHR, os.makedev(1, 3))
        os.mknod(f"{top}/d/disk", 0o600 | stat.S_IFBLK, os.makedev(8, 1))
        os.chown(f"{top}/d/empty", 1001, 1001)
        os.lchown(f"{top}/d/link", 1001, 1001)
        os.chmod(f"{top}/d/exec", 0o4755)
    times = 1600000000
    for root, dirs, files in os.walk(top, topdown=False):
        for name in dirs + files:
            os.utime(os.path.join(root, name), (times, times), follow_symlinks=False)
    os.utime(top, (times, times))


def without_mode_bits(snap):
    """Set-id bits are not archived: the header holds mode & 0777."""
    return {k: [v[0], v[1] & 0o777] + v[2:] for k, v in snap.items()}


def roundtrip():
    maketree("src")
    sock = socket.socket(socket.AF_UNIX)
    sock.bind("src/d/sock")
    os.utime("src/d", (1600000000, 1600000000))
    original = snapshot("src")
    expect = without_mode_bits({k: v for k, v in original.items() if k != "d/sock"})
    # A socket comes back as an empty regular file.
    expect["d/sock"] = [stat.S_IFREG, original["d/sock"][1], *original["d/sock"][2:4],
                        original["d/sock"][4], hashlib.sha256(b"").hexdigest()]
    compressors = [("", "")] + [(letter, prog) for letter, prog in
                                (("z", "gzip"), ("j", "bzip2"), ("J", "xz"), ("a", "lzma"))
                                if shutil.which(prog)]
    for letter, prog in compressors:
        gnuflag = {"": [], "gzip": ["-z"], "bzip2": ["-j"], "xz": ["-J"], "lzma": ["--use-compress-program=lzma"]}[prog]
        name = f"box{letter}.tar"
        r = tar(f"-c{letter}f", name, "-C", "src", "d")
        if r.returncode != 0:
            problems.append(f"create {prog or 'plain'}: {r.returncode} {r.stderr!r}")
            continue
        # box to box, and box to GNU
        for reader in ("box", "gnu"):
            out = f"out-{reader}-{letter}"
            os.mkdir(out)
            if reader == "box":
                r = tar(f"-x{letter}f", name, "-C", out)
            else:
                r = subprocess.run(["tar", "-x", *gnuflag, "-p", "-f", name, "-C", out],
                                   capture_output=True)
            if r.returncode != 0:
                problems.append(f"extract {reader} {prog or 'plain'}: {r.returncode} {r.stderr!r}")
            got = snapshot(out)
            want = {k: v for k, v in expect.items()}
            if not ROOT:
                # An ordinary user's files all come back as its own.
                want = {k: v[:2] + [os.getuid(), os.getgid()] + v[4:] for k, v in want.items()}
            if reader == "gnu":
                got = without_mode_bits(got)
            compare(f"box -c{letter} then {reader} -x", want, got)
        # GNU to box, in the ustar format (its default one writes members the box refuses)
        gname = f"gnu{letter}.tar"
        subprocess.run(["tar", "-c", *gnuflag, "--format=ustar", "-f", gname, "-C", "src", "d"],
                       check=True, capture_output=True)
        out = f"out-gnu2box-{letter}"
        os.mkdir(out)
        r = tar(f"-x{letter}f", gname, "-C", out)
        if r.returncode != 0:
            problems.append(f"gnu -c then box -x {prog or 'plain'}: {r.returncode} {r.stderr!r}")
        got = snapshot(out)
        want = {k: v for k, v in original.items() if k != "d/sock"}  # GNU leaves sockets out
        if not ROOT:
            want = {k: v[:2] + [os.getuid(), os.getgid()] + v[4:] for k, v in want.items()}
            want = without_mode_bits(want)
            got = without_mode_bits(got)
        compare(f"gnu -c{letter} then box -x", want, got)
        if os.stat(f"{out}/d/hard").st_ino != os.stat(f"{out}/d/file").st_ino:
            problems.append("gnu hard link not extracted as a hard link")

    # Names GNU's ustar writer splits into prefix and name come back joined.
    deep = "src2/" + "/".join(["p" * 40] * 3) + "/" + "q" * 60
    os.makedirs(os.path.dirname(deep))
    with open(deep, "w") as f:
        f.write("deep")
    subprocess.run(["tar", "-cf", "split.tar", "--format=ustar", deep], check=True)
    with open("split.tar", "rb") as f:
        head = f.read(512)
    if head[345] == 0:
        problems.append("GNU did not use the prefix field")
    r = tar("-tf", "split.tar")
    listed = r.stdout.decode().splitlines()
    if deep not in listed:
        problems.append(f"split name not joined: {listed}")
    os.mkdir("out-split")
    r = tar("-xf", "split.tar", "-C", "out-split")
    if r.returncode != 0 or not os.path.exists("out-split/" + deep):
        problems.append(f"split name not extracted: {r.stderr!r}")
    # GNU's own format writes a long name as an 'L' member, which is refused.
    subprocess.run(["tar", "-cf", "gnulong.tar", "--format=gnu", deep], check=True)
    os.mkdir("out-gnulong")
    r = tar("-xf", "gnulong.tar", "-C", "out-gnulong")
    if r.returncode != 1 or b"unsupported tar-filetype L" not in r.stderr:
        problems.append(f"L member: {r.returncode} {r.stderr!r}")


# ---- hostile archives ----

def member(name, type=b"0", data=b"", linkname="", mode=0o644, edit=None):
    info = tarfile.TarInfo(name)
    info.type = type
    info.size = len(data) if type in (b"0", b"\0", b"7") else 0
    info.mode = mode
    info.linkname = linkname
    info.mtime = 1600000000
    info.uid = info.gid = 0
    info.uname = info.gname = ""
    block = bytearray(info.tobuf(tarfile.USTAR_FORMAT, "utf-8", "surrogateescape"))
    if edit:
        edit(block)
        rechecksum(block)
    padded = data + b"\0" * (-len(data) % 512)
    return bytes(block) + padded


def rechecksum(block):
    block[148:156] = b" " * 8
    block[148:156] = b"%06o\0 " % sum(block[:512])


def setfield(offset, length, value, checksum=True):
    def edit(block):
        block[offset:offset + length] = value.ljust(length, b"\0")[:length]
    return edit


def archive(*members, end=True):
    return b"".join(members) + (b"\0" * 1024 if end else b"")


def nochecksum(block):
    pass


def hostile():
    # The victims live next to the target; the target's parent is hashed around each run.
    os.mkdir("victims")
    with open("victims/file", "w") as f:
        f.write("victim")
    os.mkdir("victims/dir")
    victim = os.path.abspath("victims/file")
    victimdir = os.path.abspath("victims/dir")
    # The one way out that is allowed: a link the target held before the run.
    os.mkdir("allowed")

    cases = [
        # (label, archive bytes, expected status, expected text in stderr, check after)
        ("absolute name", archive(member("/abs/file", data=b"in")), 0,
         'removing leading "/"', lambda t: open(f"{t}/abs/file").read() == "in"),
        ("dot-dot name", archive(member("../escape", data=b"out"), member("ok", data=b"1")), 1,
         'ignoring ../escape: name holds ".."', lambda t: os.path.exists(f"{t}/ok")),
        ("dot-dot inside", archive(member("a/../../escape", data=b"out")), 1, "ignoring a/../../escape", None),
        ("dot-dot hard link", archive(member("h", b"1", linkname="../victims/file")), 1,
         'link target holds ".."', lambda t: not os.path.lexists(f"{t}/h")),
        ("absolute hard link", archive(member("h", b"1", linkname=victim)), 1,
         "link h -> " + victim[1:], None),
        ("link to outside, member through it",
         archive(member("l", b"2", linkname=victimdir), member("l/new", data=b"x"),
                 member("l/sub/", b"5"), member("l", b"6")), 1,
         "ignoring l/new: path goes through a link from this archive", None),
        ("climbing link, member through it",
         archive(member("up", b"2", linkname=".."), member("up/victims/file", data=b"x")), 1,
         "ignoring up/victims/file", None),
        ("link chain", archive(member("b", b"2", linkname=victimdir), member("a", b"2", linkname="b"),
                               member("a/x", data=b"x")), 1, "ignoring a/x", None),
        ("link, hard link through it",
         archive(member("l", b"2", linkname=os.path.dirname(victim)), member("h", b"1", linkname="l/file"),
                 member("h", data=b"overwrite")), 1,
         "ignoring h: link target is reached through a link from this archive",
         lambda t: open(f"{t}/h").read() == "overwrite"),
        ("hard link to a link, then a member of that name",
         archive(member("s", b"2", linkname=victim), member("h", b"1", linkname="s"),
                 member("h", data=b"mine")), 0, "",
         lambda t: open(f"{t}/h").read() == "mine" and os.path.islink(f"{t}/s")),
        ("directory, link of that name, member under it",
         archive(member("d/", b"5", mode=0o755), member("d", b"2", linkname=victimdir),
                 member("d/x", data=b"x")), 1, "ignoring d/x", None),
        ("hard link out, then a member of that name",
         archive(member("h", b"1", linkname="../victims/file"), member("h", data=b"mine")), 1,
         "ignoring h", lambda t: open(f"{t}/h").read() == "mine"),
        ("type bits in a file's mode",
         archive(member("m", data=b"m", edit=setfield(100, 8, b"0170777"))), 0, "",
         lambda t: stat.S_ISREG(os.lstat(f"{t}/m").st_mode) and
         stat.S_IMODE(os.lstat(f"{t}/m").st_mode) == 0o777),
        ("truncated header", archive(member("a", data=b"1"), member("b", data=b"2"))[:1024 + 300], 1,
         "unexpected end of archive", lambda t: open(f"{t}/a").read() == "1"),
        ("truncated data", archive(member("big", data=b"z" * 5000))[:512 + 1024], 1,
         "unexpected end of archive", None),
        ("end without zero blocks", archive(member("a", data=b"1"), end=False), 0, "",
         lambda t: open(f"{t}/a").read() == "1"),
        ("bad checksum", archive(member("a", data=b"1", edit=nochecksum)[:148] + b"0000001\0" +
                                 member("a", data=b"1")[156:]), 1,
         "malformed tar archive: incorrect checksum", lambda t: not os.path.exists(f"{t}/a")),
        ("checksum not a number", archive(member("a", data=b"1")[:148] + b"12x4567\0" +
                                          member("a", data=b"1")[156:]), 1,
         "malformed tar archive: invalid checksum", None),
        ("size not a number", archive(member("a", data=b"1", edit=setfield(124, 12, b"0000000001x"))), 1,
         "strtol 0000000001x: invalid number", None),
        ("unterminated fields",
         archive(member("n" * 100, data=b"full", edit=lambda b: (setfield(100, 8, b"00000644")(b),
                                                              setfield(124, 12, b"000000000004")(b)))),
         0, "", lambda t: open(f"{t}/" + "n" * 100).read() == "full"),
        ("unknown type", archive(member("q", b"Q")), 1, "unsupported tar-filetype Q", None),
        ("earlier link followed", archive(member("pre/x", data=b"through")), 0, "",
         lambda t: open("allowed/x").read() == "through"),
    ]
    if ROOT:
        cases.append(("block type bits in a character device",
                      archive(member("c", b"3", edit=lambda b: (setfield(100, 8, b"0060644")(b),
                                                                  setfield(329, 8, b"0000001")(b),
                                                                  setfield(337, 8, b"0000003")(b)))),
                      0, "", lambda t: stat.S_ISCHR(os.lstat(f"{t}/c").st_mode)))
    else:
        # (0, 0 would be a whiteout, which users may make.)
        cases.append(("device as a user", archive(member("c", b"3", edit=setfield(337, 8, b"0000003"))),
                      1, "mknod c:", None))

    for i, (label, data, status, message, after) in enumerate(cases):
        target = f"target{i}"
        os.mkdir(target)
        os.symlink("../allowed", f"{target}/pre")
        before = snapshot(".", skip={target, "allowed"})
        with open(f"hostile{i}.tar", "wb") as f:
            f.write(data)
        r = tar("-xf", f"../hostile{i}.tar", cwd=target)
        after_snap = snapshot(".", skip={target, "allowed"})
        after_snap.pop(f"hostile{i}.tar", None)
        before.pop(f"hostile{i}.tar", None)
        err = r.stderr.decode(errors="replace")
        if r.returncode != status:
            problems.append(f"{label}: status {r.returncode}, stderr {err!r}")
        if message not in err or (not message and err):
            problems.append(f"{label}: stderr {err!r}, wanted {message!r}")
        if before != after_snap:
            problems.append(f"{label}: something outside the target changed")
            compare(label, before, after_snap)
        try:
            if after and not after(target):
                problems.append(f"{label}: target not as expected")
        except OSError as e:
            problems.append(f"{label}: {e}")
        if open(victim).read() != "victim" or os.listdir(victimdir):
            problems.append(f"{label}: victim touched")
        subprocess.run(["chmod", "-R", "u+rwx", target])


def main():
    {"roundtrip": roundtrip, "hostile": hostile}[sys.argv[1]]()
    print("\n".join(problems) if problems else "ok")


if __name__ == "__main__":
    main()
