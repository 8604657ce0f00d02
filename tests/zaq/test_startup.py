"""zaq's start-up as users meet it: options, terminals, terminal modes, signals."""
import os
import signal
import shutil
import subprocess
import tempfile
import time
import unittest

from tmuxdrive import Pane, ZAQ


def run(args, env=None, stdin=None):
    e = {"HOME": tempfile.gettempdir(), "PATH": os.environ["PATH"], "XDG_CONFIG_HOME": ""}
    e.update(env or {})
    return subprocess.run([ZAQ] + args, env=e, capture_output=True, text=True,
                          stdin=stdin, timeout=10)


class CommandLine(unittest.TestCase):
    def test_usage_and_version(self):
        r = run(["-h"])
        self.assertEqual(r.returncode, 0)
        lines = r.stderr.split("\n")
        self.assertEqual(lines[0], "usage: zaq [OPTIONS] [PATH]")
        self.assertEqual(lines[1], "")
        self.assertIn(" -T key  sort order [a/d/e/r/s/t/v]", lines)
        self.assertEqual(lines[-2][0], "v")
        r = run(["-V"])
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertRegex(r.stdout, r"^[0-9.]+\n$")

    def test_bad_options(self):
        cases = [
            (["-z"], {}, "invalid option"),     # the parser's own complaint, then usage
            (["-b"], {}, "requires an argument"),
            ([], {"ZAQ_OPTS": "H:d"}, None),    # a colon in ZAQ_OPTS
            ([], {"ZAQ_OPTS": "Hy"}, None),
        ]
        for args, env, text in cases:
            r = run(args, env)
            self.assertEqual(r.returncode, 1, (args, env))
            self.assertIn("usage: zaq [OPTIONS] [PATH]", r.stderr)
            if text:
                self.assertIn(text, r.stderr)

    def test_fifo_mode_values(self):
        r = run(["-F", "2"])
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "", ""))

    def test_key_table_has_no_collisions(self):
        r = run(["-K"])
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_environment_errors(self):
        # Standard input must be a terminal (else list mode starts), so these run in a pane.
        cases = [
            ("env -u HOME", "set HOME"),
            ("env ZAQ_ARCHIVE='('", "invalid regex"),
            ("env XDG_CONFIG_HOME=/nonexistent/cfg", "7926: No such file or directory"),
            ("env XDG_CONFIG_HOME='~/missing'", "7926: No such file or directory"),
            ("env TERM=no-such-terminal", "initscr!"),
            ("env ZAQ_FIFO=/etc/passwd", "8356"),
        ]
        for prefix, text in cases:
            p = Pane("env", "%s %s / 2> $HOME/err" % (prefix, ZAQ))
            try:
                p.status()
                with open(os.path.join(p.dir, "err")) as f:
                    self.assertIn(text, f.read(), prefix)
            finally:
                p.close()

    def test_start_up_refusals(self):
        # Each with its message on standard error and status 1.
        cases = [
            ("-b x", "invalid key\n"),              # no bookmarks at all
            ("-b xy", "invalid key\n"),
            ("-p $HOME/missing/pick", "8139: No such file or directory\n"),
            ("-F 3", ""),
        ]
        envs = [
            ("ZAQ_COLORS='#1'", "ZAQ_COLORS\n"),     # a lone hexadecimal digit
            ("ZAQ_COLORS='#0a0'", "ZAQ_COLORS\n"),
            ("ZAQ_FCOLORS=c1e", "ZAQ_FCOLORS\n"),
        ]
        runs = [(args, "", want) for args, want in cases] + \
               [("", "env %s" % env, want) for env, want in envs]
        for args, prefix, want in runs:
            with self.subTest(args=args, env=prefix):
                p = Pane("refuse", "%s %s %s / 2> $HOME/err" % (prefix, ZAQ, args))
                try:
                    self.assertEqual(p.status(), 1)
                    with open(os.path.join(p.dir, "err")) as f:
                        self.assertEqual(f.read(), want)
                finally:
                    p.close()

    def test_configuration_under_home(self):
        # A leading "~" of XDG_CONFIG_HOME stands for HOME; the pick file is
        # made and removed again at start.
        p = Pane("xdg", "mkdir $HOME/cfg && XDG_CONFIG_HOME='~/cfg' %s -p $HOME/pick /" % ZAQ)
        try:
            p.wait(lambda s: s[-1].startswith("1/"))
            for sub in ("sessions", "mounts", "plugins"):
                self.assertTrue(os.path.isdir(os.path.join(p.dir, "cfg", "zaq", sub)), sub)
            self.assertFalse(os.path.exists(os.path.join(p.dir, ".config")))
            self.assertFalse(os.path.exists(os.path.join(p.dir, "pick")))
            p.keys("C-q")
            self.assertEqual(p.status(), 0)
        finally:
            p.close()

    def test_environment_statuses(self):
        for prefix in ["env -u HOME", "env TERM=no-such-terminal", "env ZAQ_FCOLORS=c1e"]:
            p = Pane("st", "%s %s / 2>/dev/null" % (prefix, ZAQ))
            try:
                self.assertEqual(p.status(), 1, prefix)
            finally:
                p.close()

    def test_long_tmpdir_is_refused(self):
        # Only reached when /tmp cannot be opened; checked through a private mount namespace.
        if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"],
                                               capture_output=True).returncode:
            self.skipTest("needs root and a mount namespace")
        long_dir = "/var/tmp/%s%d" % ("t" * 70, os.getpid())
        os.makedirs(long_dir, exist_ok=True)
        # The build may itself live under /tmp, which the mount below hides.
        binary = os.path.join(long_dir, "zaq")
        shutil.copy(ZAQ, binary)
        try:
            script = ("mount -t tmpfs none /tmp && chmod 000 /tmp && "
                      "setpriv --reuid=65534 --regid=65534 --clear-groups "
                      "env HOME=/ TMPDIR=%s %s /" % (long_dir, binary))
            r = subprocess.run(["unshare", "-m", "sh", "-c", script], capture_output=True,
                               text=True, timeout=10)
            self.assertEqual(r.returncode, 1)
            self.assertIn("TMPDIR too long", r.stderr)
        finally:
            os.unlink(binary)
            os.rmdir(long_dir)


class Terminals(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="zaq-tree-")
        for name in ["beta", "alpha", "10", "9"]:
            open(os.path.join(self.tree, name), "w").close()
        os.mkdir(os.path.join(self.tree, "zdir"))

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.tree])

    def start_and_quit(self, term, extra_env=None, quit_by_signal=False):
        cmd = ("stty -a > $HOME/before; TERM=%s %s %s; st=$?; stty -a > $HOME/after; (exit $st)"
               % (term, ZAQ, self.tree))
        p = Pane("term", cmd, env=extra_env)
        try:
            screen = p.wait_text("alpha")
            names = [l.strip(" >").rstrip("/") for l in screen]
            self.assertEqual([n for n in names if n in ("zdir", "9", "10", "alpha", "beta")],
                             ["zdir", "9", "10", "alpha", "beta"], screen)
            if quit_by_signal:
                os.kill(p.pid_of(), signal.SIGTERM)
            else:
                p.keys("C-q")
            self.assertEqual(p.status(), 0)
            with open(os.path.join(p.dir, "before")) as b, open(os.path.join(p.dir, "after")) as a:
                self.assertEqual(b.read(), a.read())
            leftovers = [n for n in os.listdir(tempfile.gettempdir()) if n.startswith(".zaq-ti.")]
            return leftovers
        finally:
            p.close()

    def test_tmux_256color(self):
        self.start_and_quit("tmux-256color")

    def test_xterm_256color(self):
        self.start_and_quit("xterm-256color")

    def test_builtin_lumo_description(self):
        # With no entry on the system, the built-in one is used through a private
        # directory that is gone afterwards.
        env = {}
        if subprocess.run(["infocmp", "lumo-256color"], capture_output=True).returncode == 0:
            env = {"TERMINFO_DIRS": "/nonexistent", "TERMINFO": "/nonexistent"}
        before = set(n for n in os.listdir("/tmp") if n.startswith(".zaq-ti."))
        self.start_and_quit("lumo-256color", env)
        # Another zaq running at the same time may own a new one for a moment.
        deadline = time.time() + 3
        while True:
            after = set(n for n in os.listdir("/tmp") if n.startswith(".zaq-ti."))
            if not after - before or time.time() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(after - before, set())

    def test_start_on_a_file_and_file_url(self):
        for operand, status in ((os.path.join(self.tree, "beta"), "5/5 "),
                                ("file://" + self.tree, "1/5 ")):
            p = Pane("file", "%s '%s'" % (ZAQ, operand))
            try:
                lines = p.wait(lambda s: s[-1].startswith(status))
                self.assertTrue(lines[0].endswith(self.tree), lines[0])
                # The configuration directory and its three sub-directories exist.
                for sub in ("sessions", "mounts", "plugins"):
                    self.assertTrue(os.path.isdir(os.path.join(p.dir, ".config", "zaq", sub)))
                p.keys("C-q")
                self.assertEqual(p.status(), 0)
            finally:
                p.close()

    def test_file_url_alone_is_relative(self):
        p = Pane("url", "%s file:// 2> $HOME/err" % ZAQ)
        try:
            self.assertEqual(p.status(), 1)
            with open(os.path.join(p.dir, "err")) as f:
                self.assertEqual(f.read(), "8286: No such file or directory\n")
        finally:
            p.close()

    def test_pick_mode_draws_on_stderr(self):
        p = Pane("pick", "%s -p - %s > $HOME/out" % (ZAQ, self.tree))
        try:
            p.wait_text("alpha")
            p.keys("Q")                 # nothing selected: status 1, nothing printed
            self.assertEqual(p.status(), 1)
            self.assertEqual(os.path.getsize(os.path.join(p.dir, "out")), 0)
        finally:
            p.close()

    def test_sigterm_restores_terminal(self):
        self.start_and_quit("tmux-256color", quit_by_signal=True)


if __name__ == "__main__":
    unittest.main()
