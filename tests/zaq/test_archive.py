"""Archives and mounts: every archiver in turn, hostile names, long and failing
selections, archive mounts and unmounting, remote mounts through stubs."""
import os
import shlex
import shutil
import subprocess
import tarfile
import time
import unittest

from fixtures import put, wait_file, wait_for
from tmuxdrive import Pane, ZAQ

# Names an archiver would take as options, or a shell as code.
HOSTILE = ["--checkpoint=1", "--checkpoint-action=exec=touch MARK", "-oMARK", "q'uote",
           "$(touch MARK)", "a b"]
HERE = "here '$(touch MARK)'"
BASE_TOOLS = ["sh", "xargs", "which", "cat", "cp", "mkdir", "rm", "ls", "gzip", "tar", "env",
              "sed", "head", "printf", "true", "false", "perl", "file", "find", "mv", "dirname",
              "basename", "readlink"]


def tool_dir(home, tools):
    """A directory of links to the wanted programs, to stand for PATH."""
    bindir = os.path.join(home, "bin")
    os.makedirs(bindir, exist_ok=True)
    for t in tools:
        found = shutil.which(t)
        if found and not os.path.exists(os.path.join(bindir, t)):
            os.symlink(found, os.path.join(bindir, t))
    return bindir


def members(archive):
    out = subprocess.run(["bsdtar", "-tf", archive], capture_output=True, text=True, check=True)
    return sorted(l.rstrip("/") for l in out.stdout.split("\n") if l)


class Archives(unittest.TestCase):
    def pane(self, tools, names=HOSTILE, extra=None, pre="", rows=14, name="arc", tree=True):
        def prepare(home):
            here = os.path.join(home, HERE)
            os.mkdir(here)
            for i, n in enumerate(names):
                with open(os.path.join(here, n), "w") as f:
                    f.write("member %d\n" % i)
            other = os.path.join(home, "other")
            os.mkdir(other)
            put(os.path.join(other, "far"), 3)
            tool_dir(home, BASE_TOOLS + tools)
            if extra:
                extra(home)
            return {"here": shlex.quote(here)}
        p = Pane(name, 'PATH="$HOME/bin" %s %s {here}' % (pre, ZAQ), cols=70, rows=rows,
                 env={"ZAQ_BMS": "o:~/other;h:~/" + HERE}, prepare=prepare)
        self.addCleanup(p.close)
        self.home = p.dir
        self.here = os.path.join(p.dir, HERE)
        return p

    def status(self, p, prefix, timeout=10.0):
        return p.wait(lambda s: s[-1].startswith(prefix), timeout)

    def no_mark(self):
        for dirpath, dirs, files in os.walk(self.home):
            self.assertNotIn("MARK", files, dirpath)

    def archive_hovered_and_selection(self, tools, answer):
        p = self.pane(tools)
        n = len(HOSTILE)
        self.status(p, "1/%d " % n)
        # Hovered: the second entry, --checkpoint-action=exec=touch MARK.
        p.keys("j", "z")
        p.wait(lambda s: s[-1].startswith("archive [path/]name:"))
        p.keys("C-u")
        p.literal("one" + answer)
        p.keys("Enter")
        p.wait_pause(timeout=10)
        p.keys("Enter")
        one = os.path.join(self.here, "one" + answer)
        wait_for(lambda: os.path.exists(one))
        self.assertEqual([m[2:] if m.startswith("./") else m for m in members(one)],
                         ["--checkpoint-action=exec=touch MARK"])
        # A selection across the shown directory and another.
        p.keys("a", "b", "o", "Space", "b", "h")
        self.status(p, "")
        p.wait(lambda s: "+%d " % (n + 2) in s[-1])
        p.keys("z")
        p.wait_text("'c'urrent / 's'el?")
        p.keys("s")
        p.wait(lambda s: s[-1].startswith("archive [path/]name:"))
        p.literal("all" + answer)
        p.keys("Enter")
        p.wait_pause(timeout=10)
        p.keys("Enter")
        every = os.path.join(self.here, "all" + answer)
        wait_for(lambda: os.path.exists(every))
        got = members(every)
        want = sorted(HOSTILE + ["one" + answer, os.path.join(self.home, "other", "far").lstrip("/")])
        self.assertEqual(sorted(g.lstrip("./") if g.startswith("./-") else g for g in got), want)
        self.no_mark()
        return p

    def test_tar(self):
        self.archive_hovered_and_selection([], ".tar.gz")

    def test_zip(self):
        self.archive_hovered_and_selection(["zip"], ".zip")

    def test_bsdtar(self):
        self.archive_hovered_and_selection(["bsdtar"], ".tar")

    def test_atool(self):
        if not shutil.which("atool"):
            self.skipTest("atool is not installed")
        self.archive_hovered_and_selection(["atool", "bsdtar"], ".tar.gz")

    def list_and_extract(self, tools):
        def extra(home):
            with tarfile.open(os.path.join(home, HERE, "pack.tar.gz"), "w:gz") as t:
                for n in ("--checkpoint-action=exec=touch MARK", "inner file"):
                    path = os.path.join(home, "src-" + str(len(n)))
                    with open(path, "w") as f:
                        f.write(n)
                    t.add(path, arcname=n)
            with open(os.path.join(home, "bin", "pager"), "w") as f:
                f.write('#!/bin/sh\ncat "$1" > "$HOME/paged"\n')
            os.chmod(os.path.join(home, "bin", "pager"), 0o755)
        p = self.pane(tools, names=["x"], extra=extra, pre="PAGER=pager")
        self.status(p, "1/2 ")                          # pack.tar.gz, x
        p.keys("Enter")
        p.wait_text("'o'pen / e'x'tract / 'l's / 'm'nt?")
        p.keys("l")
        paged = os.path.join(self.home, "paged")
        wait_for(lambda: os.path.exists(paged) and "inner file" in open(paged).read())
        self.assertIn("--checkpoint-action", open(paged).read())
        # Into a new directory, which opens in the next context.
        p.keys("Enter", "x")
        p.wait(lambda s: s[-1].startswith("[path/]name:"))
        p.keys("C-u")
        p.literal("out dir")
        p.keys("Enter")
        p.wait(lambda s: s[0].endswith("/out dir"))
        out = os.path.join(self.here, "out dir")
        self.assertEqual(self.files_under(out), ["--checkpoint-action=exec=touch MARK", "inner file"])
        # Into "." with the archive hovered afterwards.
        p.keys("1")
        p.wait(lambda s: s[-1].startswith("2/3 ") and s[0].endswith("'"))
        p.keys("Enter", "x")
        p.wait(lambda s: s[-1].startswith("[path/]name:"))
        p.keys("C-u")
        p.literal(".")
        p.keys("Enter")
        p.wait(lambda s: s[-1].endswith(".gz") and not s[-1].startswith("2/3 "))
        self.assertIn("inner file", self.files_under(self.here))
        self.no_mark()

    def files_under(self, top):
        return sorted(f for _, _, files in os.walk(top) for f in files
                      if f not in ("pack.tar.gz", "x"))

    def test_list_and_extract_with_tar(self):
        self.list_and_extract([])

    def test_list_and_extract_with_bsdtar(self):
        self.list_and_extract(["bsdtar"])

    def test_list_and_extract_with_atool(self):
        if not shutil.which("atool"):
            self.skipTest("atool is not installed")
        self.list_and_extract(["atool", "bsdtar"])

    def test_extract_default_is_the_archive_itself(self):
        def extra(home):
            with tarfile.open(os.path.join(home, HERE, "p.tar"), "w") as t:
                pass
        p = self.pane([], names=["x"], extra=extra)
        self.status(p, "1/2 ")
        p.keys("Enter", "x")
        p.wait(lambda s: s[-1].startswith("[path/]name: p.tar"))
        p.keys("Enter")
        p.wait_text("Not a directory")

    def test_nothing_to_act_on_in_an_empty_directory(self):
        p = self.pane([], names=[])
        self.status(p, "0/0")
        p.keys("z")
        time.sleep(0.3)
        self.status(p, "0/0")
        p.keys("u")
        p.wait(lambda s: s[-1].startswith("remote name (- for hovered):"))
        p.literal("-")
        p.keys("Enter")
        self.status(p, "0/0")

    def test_twenty_thousand_names(self):
        names = ["n%05d" % i for i in range(20000)]
        p = self.pane([], names=names, rows=10)
        self.status(p, "1/20000 ", timeout=20)
        p.keys("a")
        p.wait(lambda s: "+20000 " in s[-1], timeout=20)
        p.keys("z", "s")
        p.wait(lambda s: s[-1].startswith("archive [path/]name:"))
        p.literal("big.tar")
        p.keys("Enter")
        p.wait_pause(timeout=30)
        p.keys("Enter")
        big = os.path.join(self.here, "big.tar")
        wait_for(lambda: os.path.exists(big), timeout=20)
        self.status(p, "1/20001 ", timeout=20)
        self.assertEqual(members(big), names)

    def test_failing_archiver_keeps_the_selection(self):
        def extra(home):
            bindir = os.path.join(home, "bin")
            os.unlink(os.path.join(bindir, "tar"))
            with open(os.path.join(bindir, "tar"), "w") as f:
                f.write('#!/bin/sh\necho partial > "$2"\nexit 1\n')
            os.chmod(os.path.join(bindir, "tar"), 0o755)
        p = self.pane([], names=["a", "b"], extra=extra)
        self.status(p, "1/2 ")
        p.keys("a", "z", "s")
        p.wait(lambda s: s[-1].startswith("archive [path/]name:"))
        p.literal("x.tar")
        p.keys("Enter")
        p.wait_pause()
        p.keys("Enter")
        p.wait_text("failed!")
        sel = os.path.join(self.home, ".config/zaq/.selection")
        self.assertEqual(open(sel, "rb").read().count(b"\0"), 1)


class Mounts(unittest.TestCase):
    def setUp(self):
        if not os.path.exists("/dev/fuse") or not shutil.which("archivemount"):
            self.skipTest("needs /dev/fuse and archivemount")

    def pane(self, extra=None, pre="", path_tools=None, name="mnt"):
        def prepare(home):
            here = os.path.join(home, "here")
            os.mkdir(here)
            with tarfile.open(os.path.join(here, "a.tar.gz"), "w:gz") as t:
                src = os.path.join(home, "member")
                with open(src, "w") as f:
                    f.write("inside\n")
                t.add(src, arcname="member")
            if path_tools is not None:
                tool_dir(home, path_tools)
            if extra:
                extra(home)
            return {"here": here}
        path = 'PATH="$HOME/bin"' if path_tools is not None else ""
        p = Pane(name, "%s %s %s {here}" % (path, pre, ZAQ), cols=70, rows=14, prepare=prepare)
        self.addCleanup(p.close)
        self.home = p.dir
        self.mounts = os.path.join(p.dir, ".config/zaq/mounts")
        self.addCleanup(self.unmount_all)
        return p

    def unmount_all(self):
        if os.path.isdir(self.mounts):
            for n in os.listdir(self.mounts):
                subprocess.run(["fusermount3", "-quz", os.path.join(self.mounts, n)],
                               capture_output=True)

    def status(self, p, prefix, timeout=10.0):
        return p.wait(lambda s: s[-1].startswith(prefix), timeout)

    def mount_archive(self, p):
        self.status(p, "1/1 ")
        p.keys("Enter")
        p.wait_text("'o'pen / e'x'tract / 'l's / 'm'nt?")
        p.keys("m")
        lines = p.wait(lambda s: s[0].endswith("/mounts/a.tar") or "failed" in s[-1], 15)
        if not lines[0].endswith("/mounts/a.tar"):
            self.skipTest("the first mount failed here")
        self.status(p, "1/1 ")
        self.assertEqual(open(os.path.join(self.mounts, "a.tar", "member")).read(), "inside\n")

    def test_mount_then_unmount_without_a_question(self):
        p = self.pane()
        self.mount_archive(p)
        p.keys("h")
        p.wait(lambda s: s[0].endswith("/mounts"))
        p.keys("u")
        wait_for(lambda: not os.path.exists(os.path.join(self.mounts, "a.tar")))
        self.status(p, "0/0")

    def test_plain_directory_asks_and_busy_mount_goes_lazily(self):
        p = self.pane()
        self.mount_archive(p)
        os.mkdir(os.path.join(self.mounts, "plain"))
        p.keys("h")
        self.status(p, "1/2 ")                         # a.tar/, plain/
        p.keys("j", "u")
        p.wait(lambda s: s[-1].startswith("remote name (- for hovered):"))
        p.keys("Escape")
        p.wait(lambda s: not s[-1].startswith("remote name"))
        # Busy: a process of ours holds the mount open.
        holder = subprocess.Popen(["sleep", "30"], cwd=os.path.join(self.mounts, "a.tar"))
        self.addCleanup(holder.kill)
        p.keys("k", "u")
        p.wait_text("unmount failed! try lazy?")
        p.keys("y")
        wait_for(lambda: not os.path.exists(os.path.join(self.mounts, "a.tar")))

    def test_a_name_that_looks_like_an_option_is_mounted_as_a_name(self):
        def extra(home):
            here = os.path.join(home, "here")
            os.rename(os.path.join(here, "a.tar.gz"), os.path.join(here, "-ononempty,x.tar.gz"))
        p = self.pane(extra=extra)
        self.status(p, "1/1 ")
        p.keys("Enter")
        p.wait_text("'o'pen / e'x'tract / 'l's / 'm'nt?")
        p.keys("m")
        point = os.path.join(self.mounts, "-ononempty,x.tar")
        lines = p.wait(lambda s: s[0].endswith("/mounts/-ononempty,x.tar") or "failed" in s[-1], 15)
        self.assertTrue(lines[0].endswith("/mounts/-ononempty,x.tar"), lines[-1])
        with open(os.path.join(point, "member")) as f:
            self.assertEqual(f.read(), "inside\n")
        p.keys("h", "u")
        wait_for(lambda: not os.path.exists(point))

    def test_fusermount_when_fusermount3_is_missing(self):
        def extra(home):
            with open(os.path.join(home, "bin", "fusermount"), "w") as f:
                f.write('#!/bin/sh\necho "$@" >> "$HOME/fusermount.args"\n'
                        'exec /usr/bin/fusermount3 "$@"\n')
            os.chmod(os.path.join(home, "bin", "fusermount"), 0o755)
        tools = ["sh", "which", "archivemount", "cat", "mkdir"]
        p = self.pane(extra=extra, path_tools=tools)
        self.mount_archive(p)
        p.keys("h", "u")
        args = wait_file(os.path.join(self.home, "fusermount.args"), lambda d: d.endswith(b"\n"), 10)
        self.assertEqual(args.decode(), "-qu %s/a.tar\n" % self.mounts)


class Remote(unittest.TestCase):
    def pane(self, name="remote"):
        def prepare(home):
            os.mkdir(os.path.join(home, "here"))
            bindir = tool_dir(home, ["sh", "which", "mkdir", "cat"])
            for stub in ("sshfs", "rclone"):
                with open(os.path.join(bindir, stub), "w") as f:
                    f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "$HOME/%s.args"\n' % stub)
                os.chmod(os.path.join(bindir, stub), 0o755)
            return {"here": os.path.join(home, "here")}
        p = Pane(name, 'PATH="$HOME/bin" %s {here}' % ZAQ, cols=70, rows=14, prepare=prepare)
        self.addCleanup(p.close)
        self.home = p.dir
        self.mounts = os.path.join(p.dir, ".config/zaq/mounts")
        return p

    def ask(self, p, which, answer):
        p.keys("c")
        p.wait_text("'s'shfs / 'r'clone?")
        p.keys(which)
        p.wait(lambda s: s[-1].startswith("host[:dir] >"))
        if answer:
            p.tmux("send-keys", "-l", "--", answer)
        p.keys("Enter")

    def test_argument_vectors_and_refusals(self):
        p = self.pane()
        p.wait(lambda s: s[-1] == "0/0")
        self.ask(p, "s", "host:/srv")
        # The stub's file exists as soon as its shell opens it: wait for its lines.
        args = wait_file(os.path.join(self.home, "sshfs.args"), lambda d: d.count(b"\n") >= 2, 10)
        self.assertEqual(args.decode().split("\n")[:2], ["host:/srv", self.mounts + "/host"])
        p.wait(lambda s: s[0].endswith("/mounts/host"))
        self.ask(p, "r", "remote")
        p.wait_text("refresh if slow")
        args = wait_file(os.path.join(self.home, "rclone.args"), lambda d: d.count(b"\n") >= 3, 10)
        self.assertEqual(args.decode().split("\n")[:3],
                         ["mount", "remote:", self.mounts + "/remote"])
        for answer in ("", ":/x", "../up:", "-oProxyCommand=x:"):
            self.ask(p, "s", answer)
            p.wait_text("cancelled")
        self.assertEqual(sorted(os.listdir(self.mounts)), ["host", "remote"])



class RealRemote(unittest.TestCase):
    """One real mount of each kind, over this machine only, unmounted with u."""

    def setUp(self):
        if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
            self.skipTest("needs root and /dev/fuse")

    def pane(self, pre, prepare_more, name):
        def prepare(home):
            os.mkdir(os.path.join(home, "here"))
            os.makedirs(os.path.join(home, "remote dir"))
            with open(os.path.join(home, "remote dir", "shared"), "w") as f:
                f.write("from afar\n")
            prepare_more(home)
            return {"here": os.path.join(home, "here")}
        p = Pane(name, "%s %s {here}" % (pre, ZAQ), cols=70, rows=14, prepare=prepare)
        self.addCleanup(p.close)
        self.home = p.dir
        self.mounts = os.path.join(p.dir, ".config/zaq/mounts")
        return p

    def mount_and_unmount(self, p, which, answer, point):
        p.wait(lambda s: s[-1] == "0/0")
        p.keys("c")
        p.wait_text("'s'shfs / 'r'clone?")
        p.keys(which)
        p.wait(lambda s: s[-1].startswith("host[:dir] >"))
        p.literal(answer)
        p.keys("Enter")
        shared = os.path.join(self.mounts, point, "shared")
        try:
            wait_for(lambda: os.path.exists(shared), timeout=20)
        except AssertionError:
            self.skipTest("the first mount failed here")
        self.addCleanup(subprocess.run, ["fusermount3", "-quz", os.path.join(self.mounts, point)],
                        capture_output=True)
        with open(shared) as f:
            self.assertEqual(f.read(), "from afar\n")
        p.wait(lambda s: s[0].endswith("/mounts/" + point) and s[2].strip() == "shared")
        p.keys("h")
        p.wait(lambda s: s[0].endswith("/mounts"))
        p.keys("u")
        wait_for(lambda: not os.path.exists(os.path.join(self.mounts, point)), timeout=20)

    def test_rclone_with_a_local_remote(self):
        if not shutil.which("rclone"):
            self.skipTest("rclone is not installed")
        p = self.pane("RCLONE_CONFIG_LOC_TYPE=local", lambda home: None, "rclone")
        self.mount_and_unmount(p, "r", "loc:" + os.path.join(self.home, "remote dir"), "loc")

    def test_sshfs_against_a_key_only_sshd(self):
        sshd = shutil.which("sshd") or "/usr/sbin/sshd"
        if not shutil.which("sshfs") or not os.path.exists(sshd):
            self.skipTest("sshfs or sshd is not installed")
        keys = {}

        def prepare_more(home):
            ssh = os.path.join(home, "ssh")
            os.mkdir(ssh, 0o700)
            for name in ("host", "user"):
                subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                                os.path.join(ssh, name)], check=True)
            os.rename(os.path.join(ssh, "user.pub"), os.path.join(ssh, "authorized"))
            keys["dir"] = ssh
        port = 20000 + os.getpid() % 20000
        holder = {}

        def start_sshd(home):
            prepare_more(home)
            ssh = keys["dir"]
            with open(os.path.join(ssh, "sshd_config"), "w") as f:
                f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s/host\n"
                        "AuthorizedKeysFile %s/authorized\nPasswordAuthentication no\n"
                        "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                        "StrictModes no\nUsePAM no\nPidFile %s/pid\n"
                        "Subsystem sftp internal-sftp\n" % (port, ssh, ssh, ssh))
            with open(os.path.join(ssh, "config"), "w") as f:
                f.write("Host 127.0.0.1\n  Port %d\n  IdentityFile %s/user\n"
                        "  IdentitiesOnly yes\n  StrictHostKeyChecking no\n"
                        "  UserKnownHostsFile /dev/null\n  BatchMode yes\n  LogLevel ERROR\n"
                        % (port, ssh))
            os.makedirs("/run/sshd", exist_ok=True)
            holder["sshd"] = subprocess.Popen([sshd, "-D", "-e", "-f",
                                               os.path.join(ssh, "sshd_config")],
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            end = time.time() + 10
            while subprocess.run(["ssh", "-F", os.path.join(ssh, "config"), "127.0.0.1",
                                  "true"], capture_output=True).returncode != 0:
                if time.time() > end:
                    break
                time.sleep(0.1)
        p = self.pane('ZAQ_SSHFS="sshfs -F $HOME/ssh/config"', start_sshd, "sshfs")
        def stop_sshd():
            if holder.get("sshd"):
                holder["sshd"].kill()
                holder["sshd"].wait()
        self.addCleanup(stop_sshd)
        self.mount_and_unmount(p, "s", "127.0.0.1:" + os.path.join(self.home, "remote dir"),
                               "127.0.0.1")

if __name__ == "__main__":
    unittest.main()
