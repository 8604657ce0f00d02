"""Drives zaq inside a private tmux server: start, send keys, read the screen."""
import itertools
import os
import shlex
import signal
import subprocess
import tempfile
import time

ZAQ = os.environ.get("ZAQ", "zaq")
_panes = itertools.count()


class Pane:
    """One tmux server of its own (socket name unique per test) with one pane."""

    def __init__(self, name, command, cols=80, rows=24, env=None, cwd=None, prepare=None):
        # One server per pane, never reused: a killed server may still be going away.
        self.socket = "zaq-%s-%d-%d" % (name, os.getpid(), next(_panes))
        self.dir = tempfile.mkdtemp(prefix="zaq-test-")
        if prepare:
            command = command.format(**prepare(self.dir))
        full_env = {"HOME": self.dir, "LANG": "C.UTF-8", "XDG_CONFIG_HOME": "", "TZ": "UTC",
                    "TERM": "tmux-256color"}
        full_env.update(env or {})
        exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in full_env.items())
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            f.write("cd %s\n" % shlex.quote(cwd or self.dir))
            f.write("export %s\n" % exports)
            f.write(command + "\n")
            f.write("echo \"status=$?\" > %s/status\n" % shlex.quote(self.dir))
            f.write("sleep 30\n")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(cols), "-y", str(rows),
                  "sh " + shlex.quote(script))
        self.tmux("set-option", "-g", "status", "off")

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=check,
                              capture_output=True, text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p").split("\n")[:-1]

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def literal(self, text):
        self.tmux("send-keys", "-l", text)

    def styled(self):
        """The screen with its attributes as escape sequences."""
        return self.tmux("capture-pane", "-p", "-e").split("\n")[:-1]

    def resize(self, cols, rows):
        self.tmux("resize-window", "-x", str(cols), "-y", str(rows))

    def title(self):
        return self.tmux("display-message", "-p", "#{pane_title}").strip()

    def settle(self, seconds=0.3):
        """The screen once it has stopped changing for `seconds`."""
        last, stable_since = None, time.time()
        end = time.time() + 5
        while time.time() < end:
            now = self.screen()
            if now != last:
                last, stable_since = now, time.time()
            elif time.time() - stable_since >= seconds:
                return now
            time.sleep(0.03)
        return last

    def wait(self, predicate, timeout=5.0):
        # A capture can fall between two pieces of one redraw: a match counts
        # once the next capture shows the same screen.
        end = time.time() + timeout
        matched = None
        while True:
            lines = self.screen()
            if predicate(lines):
                if lines == matched or time.time() >= end:
                    return lines
                matched = lines
                continue
            matched = None
            if time.time() >= end:
                raise AssertionError("screen never matched:\n" + "\n".join(lines))
            time.sleep(0.05)

    def wait_text(self, text, timeout=5.0):
        return self.wait(lambda lines: any(text in l for l in lines), timeout)

    def wait_pause(self, timeout=5.0):
        """Once the program zaq runs has ended and zaq asks for Enter. The
        terminal keeps what earlier programs left, an earlier pause included,
        so this waits for one more pause than it saw before."""
        self.pauses = getattr(self, "pauses", 0) + 1
        text = "'Enter' to continue"
        end = time.time() + timeout
        while True:
            shown = self.tmux("capture-pane", "-p", "-J", "-S", "-")
            if shown.count(text) >= self.pauses:
                return self.screen()
            if time.time() >= end:
                raise AssertionError("no pause number %d:\n%s" % (self.pauses, shown))
            time.sleep(0.05)

    def status(self, timeout=5.0):
        path = os.path.join(self.dir, "status")
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read().strip()
                if text:
                    return int(text.split("=")[1])
            time.sleep(0.05)
        raise AssertionError("zaq did not end:\n" + "\n".join(self.screen()))

    def pid_of(self, name="zaq"):
        out = subprocess.run(["pgrep", "-s", self.tmux("display", "-p", "#{pane_pid}").strip(),
                              "-x", name], capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def close(self):
        # End zaq first while its terminal still exists: a hang-up races the
        # sanitizer's leak check at exit (its stop signal is lost to the
        # hang-up's continue signal) and leaves the process spinning.
        try:
            pid = self.pid_of()
        except subprocess.CalledProcessError:
            pid = None
        if pid:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pid = None
        if pid:
            ended(pid)
        self.tmux("kill-server", check=False)
        subprocess.run(["rm", "-rf", self.dir])


def ended(pid, timeout=5.0):
    """Whether the process has ended (gone, or a zombie) within timeout seconds."""
    end = time.time() + timeout
    while True:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except OSError:
            return True
        if time.time() >= end:
            return False
        time.sleep(0.02)
