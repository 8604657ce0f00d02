"""Shared helpers of lumo's tests: an Xvfb display of the test's own, lumo
started on it, its window found, its properties and pixels read."""

import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
# The tests take these from here along with the rest.
from checks import SANITIZED, SLOW, check, finish, wait_for  # noqa: E402,F401

LUMO = os.environ.get("LUMO", "lumo")
XCLIENT = os.environ.get("LUMO_XCLIENT", "lumo-xclient")


class Display:
    """An Xvfb server on the given display number, ended on exit."""

    def __init__(self, number, size="1280x1024x24"):
        self.number = number
        self.name = ":%d" % number
        lock = "/tmp/.X%d-lock" % number
        socket = "/tmp/.X11-unix/X%d" % number
        self.server = None
        # The server goes away with the test, whichever way the test ends.
        atexit.register(self.close)
        # Another run of the same test (another build's suite) may hold the
        # display: the test waits for it instead of sharing its server, and
        # only a server whose lock names it is taken as its own.
        deadline = time.time() + 180
        while time.time() < deadline:
            self.server = subprocess.Popen(
                ["Xvfb", self.name, "-screen", "0", size, "-noreset", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            answer = time.time() + 10
            while time.time() < answer and self.server.poll() is None:
                if (os.path.exists(socket) and read_file(lock) is not None
                        and read_file(lock).strip() == str(self.server.pid).encode()
                        and self.x(["xdpyinfo"]).returncode == 0):
                    return
                time.sleep(0.05)
            if self.server.poll() is None:
                raise SystemExit("Xvfb %s did not answer" % self.name)
            time.sleep(0.5)
        raise SystemExit("Xvfb %s did not start (is %s held by another server?)" % (self.name, lock))

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env["LANG"] = "C.UTF-8"
        env.pop("LC_ALL", None)
        # lumo ends by exiting with the fonts, colours and X connection held.
        options = env.get("ASAN_OPTIONS", "")
        if "detect_leaks" not in options:
            env["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
        if extra:
            env.update(extra)
        return env

    def x(self, argv, **kw):
        return subprocess.run(argv, env=self.env(), capture_output=True, text=True, **kw)

    def close(self):
        if self.server is None or self.server.poll() is not None:
            return
        self.server.terminate()
        try:
            self.server.wait(5)
        except subprocess.TimeoutExpired:
            self.server.kill()


class Lumo:
    """One lumo process on a display; its standard error is kept."""

    def __init__(self, display, args, env=None, stdout=subprocess.DEVNULL, redirect=None):
        self.display = display
        self.tmp = tempfile.mkdtemp(prefix="lumo-test-")
        self.errpath = os.path.join(self.tmp, "stderr")
        self.errfile = open(self.errpath, "w")
        argv = [LUMO] + args
        if redirect:
            # Started by a shell with these redirections, such as "2>&-".
            argv = ["sh", "-c", 'exec "$0" "$@" ' + redirect] + argv
        self.proc = subprocess.Popen(argv, env=display.env(env), stdout=stdout,
                                     stderr=self.errfile, stdin=subprocess.DEVNULL)
        self.window = None
        atexit.register(self.close)

    def find_window(self, timeout=10):
        """The window id, once lumo's window is mapped."""
        deadline = time.time() + timeout * SLOW
        while time.time() < deadline:
            r = self.display.x(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)])
            ids = r.stdout.split()
            if ids:
                self.window = int(ids[0])
                return self.window
            if self.proc.poll() is not None:
                return None
            time.sleep(0.05)
        return None

    def wait(self, timeout=10):
        try:
            return self.proc.wait(timeout * SLOW)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def stderr(self):
        self.errfile.flush()
        with open(self.errpath) as f:
            return f.read()

    def prop(self, name):
        r = self.display.x(["xprop", "-id", str(self.window), name])
        return r.stdout.strip()

    def info(self):
        r = self.display.x(["xwininfo", "-id", str(self.window)])
        values = {}
        for line in r.stdout.splitlines():
            m = re.match(r"\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)", line)
            if m:
                values[m.group(1)] = int(m.group(2))
        return values

    def screenshot(self):
        """The window's pixels as rows of (r, g, b)."""
        path = os.path.join(self.tmp, "shot.ppm")
        self.display.x(["import", "-window", str(self.window), "-depth", "8", path], check=True)
        return read_ppm(path)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if not self.errfile.closed:
            self.errfile.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6, width, height, maximum, then the pixels.
    parts = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(parts.group(1)), int(parts.group(2))
    pixels = data[parts.end():]
    rows = []
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        rows.append([tuple(row[i:i + 3]) for i in range(0, len(row), 3)])
    return rows


def cellsize(lumo):
    """A cell's width and height in pixels, from the window's resize increments."""
    for line in lumo.prop("WM_NORMAL_HINTS").splitlines():
        if "resize increment" in line:
            words = line.split()
            return int(words[-3]), int(words[-1])
    return None


def scratch(prefix):
    """A scratch directory of the test's own, removed when the test ends,
    whichever way it ends."""
    path = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, path, ignore_errors=True)
    return path


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None
