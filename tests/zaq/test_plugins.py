"""Plugins as users write them: scripts in the plugins directory and ZAQ_PLUG values
that talk back through the plugin pipe."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from fixtures import put, wait_file
from tmuxdrive import Pane, ZAQ

SCRIPTS = {
    # Sends zaq to $HOME/dest (with a trailing "/") in the current context.
    "go": "printf '0c%s/' \"$HOME/dest\" > \"$ZAQ_PIPE\"\n",
    # The same message in two pieces with a pause between them.
    "slow": "printf '0c' > \"$ZAQ_PIPE\"; sleep 0.3; printf '%s' \"$HOME/dest\" > \"$ZAQ_PIPE\"\n",
    # Clears the selection and shows two paths in the next free context.
    "list": "printf -- '-+l%s\\0%s\\0' \"$HOME/dest/x\" \"$HOME/dest/y\" > \"$ZAQ_PIPE\"\n",
    "pick": "printf '1p' > \"$ZAQ_PIPE\"\n",
    "args": "printf '%s\\n' \"$#\" \"$@\" > \"$HOME/args\"\n",
    "quiet": "touch \"$HOME/ran\"\n",
}


def prepare_home(home):
    plugins = os.path.join(home, ".config", "zaq", "plugins")
    os.makedirs(plugins)
    for name, body in SCRIPTS.items():
        path = os.path.join(plugins, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
    for d in ("start", "dest", "empty"):
        os.makedirs(os.path.join(home, d))
    put(os.path.join(home, "start", "s1"))
    put(os.path.join(home, "start", "s2"))
    put(os.path.join(home, "dest", "x"))
    put(os.path.join(home, "dest", "y"))
    return {}


PLUG = "g:go;w:slow;l:list;p:pick;a:args;q:-quiet;c:!&%s;n:!;s:!sh %s;v:!|%s;x:%s"


def read(path):
    with open(path) as f:
        return f.read()


class Plugins(unittest.TestCase):
    def pane(self, args="$HOME/start", env=None, name="plug", prefix="", extra=None):
        plugins = "$HOME/.config/zaq/plugins/"
        home_plug = PLUG % (plugins + "quiet", plugins + "go", plugins + "quiet", plugins + "go")
        e = {"ZAQ_PLUG": home_plug}
        e.update(env or {})
        exports = " ".join("%s=\"%s\"" % kv for kv in e.items())

        def prepare(home):
            prepare_home(home)
            if extra:
                extra(home)
            return {}
        p = Pane(name, "%s %s %s %s" % (prefix, exports, ZAQ, args), prepare=prepare)
        self.addCleanup(p.close)
        return p

    def run_key(self, p, key):
        p.keys("\\;")                  # a lone ";" would end the tmux command
        p.wait(lambda s: s[-1].startswith("keys: "))
        p.keys(key)

    def test_go_there(self):
        for key in ("g", "w"):           # whole, and in two pieces
            with self.subTest(key=key):
                p = self.pane()
                p.wait(lambda s: s[-1].startswith("1/2 "))
                self.run_key(p, key)
                lines = p.wait(lambda s: s[0].endswith("~/dest") and s[-1].startswith("1/2 "))
                self.assertEqual(lines[2].strip(), "x")
                p.close()

    def test_list_in_the_next_free_context(self):
        p = self.pane()
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("Space")
        p.wait(lambda s: "+1" in s[-1])
        self.run_key(p, "l")
        lines = p.wait(lambda s: "/zaq" in s[0] and s[-1].startswith("1/2 "))
        self.assertEqual([l.strip() for l in lines[2:4]], ["x@", "y@"])
        self.assertNotIn("+", lines[-1])           # the selection was cleared
        p.keys("1")                                 # context 1 still shows where it was
        p.wait(lambda s: s[0].endswith("~/start"))

    def test_dropped_pick(self):
        for target, out in (("$HOME/pick", ""), ("-", "> $HOME/out")):
            with self.subTest(target=target):
                p = self.pane("-p %s $HOME/start %s" % (target, out))
                p.wait(lambda s: s[-1].startswith("1/2 "))
                p.keys("Space")
                p.wait(lambda s: "+1" in s[-1])
                self.run_key(p, "p")
                self.assertEqual(p.status(), 0)
                self.assertFalse(os.path.exists(os.path.join(p.dir, "pick")))
                if out:
                    self.assertEqual(read(os.path.join(p.dir, "out")), "")
                p.close()

    def test_argument_vector(self):
        long_name = "n" * 255

        def extra(home):
            os.makedirs(os.path.join(home, "long"))
            put(os.path.join(home, "long", long_name))
        cases = [("$HOME/empty", "0/0", ["1", "{home}/empty"]),
                 ("$HOME/long", "1/1", ["2", long_name, "{home}/long"])]
        for start, status, want in cases:
            with self.subTest(start=start):
                p = self.pane(start, extra=extra)
                p.wait(lambda s: s[-1].startswith(status))
                self.run_key(p, "a")
                args = os.path.join(p.dir, "args")
                wait_file(args)
                p.wait(lambda s: s[-1].startswith(status))
                self.assertEqual(read(args).split("\n")[:-1], [w.format(home=p.dir) for w in want])
                p.close()

    def test_plugin_that_says_nothing_and_other_forms(self):
        p = self.pane()
        p.wait(lambda s: s[-1].startswith("1/2 "))
        ran = os.path.join(p.dir, "ran")
        # "-": no reload; "!&": detached; "!" alone: nothing, "failed!"; no key: "invalid key".
        for key, want in (("q", None), ("c", None), ("n", "failed!"), ("z", "invalid key")):
            if os.path.exists(ran):
                os.unlink(ran)
            self.run_key(p, key)
            if want:
                p.wait(lambda s: s[-1] == want)
            else:
                wait_file(ran)
                p.wait(lambda s: s[0].endswith("~/start") and s[-1].startswith("1/2 "))

    def test_commands_and_absolute_executables(self):
        # "!cmd" runs on the terminal with the pipe open and waits for Enter; an
        # absolute path is an executable of its own; "!|cmd" goes to the pager.
        for key, enter in (("s", True), ("x", False)):
            with self.subTest(key=key):
                p = self.pane(name="plugcmd")
                p.wait(lambda s: s[-1].startswith("1/2 "))
                self.run_key(p, key)
                if enter:
                    p.wait_pause()
                    p.keys("Enter")
                p.wait(lambda s: s[0].endswith("~/dest") and s[-1].startswith("1/2 "))
                p.close()
        p = self.pane(env={"PAGER": "cat"}, name="plugpager")
        p.wait(lambda s: s[-1].startswith("1/2 "))
        self.run_key(p, "v")
        wait_file(os.path.join(p.dir, "ran"))
        p.wait(lambda s: s[0].endswith("~/start") and s[-1].startswith("1/2 "))

    def test_alt_key_and_start_key(self):
        p = self.pane("-P g $HOME/start", name="plugP")
        p.wait(lambda s: s[0].endswith("~/dest") and s[-1].startswith("1/2 "))
        p.close()
        p = self.pane(name="plugalt")
        p.wait(lambda s: s[-1].startswith("1/2 "))
        p.keys("Escape", "g")
        p.wait(lambda s: s[0].endswith("~/dest") and s[-1].startswith("1/2 "))

    def test_plugins_directory(self):
        p = self.pane()
        p.wait(lambda s: s[-1].startswith("1/2 "))
        self.run_key(p, "Enter")
        lines = p.wait(lambda s: s[0].endswith("~/.config/zaq/plugins"))
        names = [l.strip().rstrip("*") for l in lines[2:8]]
        self.assertEqual(names, sorted(SCRIPTS))
        self.run_key(p, "Enter")
        p.wait(lambda s: s[0].endswith("~/start") and s[-1].startswith("1/2 "))

    def test_child_that_cannot_open_the_pipe(self):
        # The child's open of the write end fails: zaq must not wait for a writer.
        cc = shutil.which("cc") or shutil.which("gcc")
        if not cc:
            self.skipTest("needs a C compiler")
        build = tempfile.mkdtemp(prefix="zaq-shim-")
        self.addCleanup(shutil.rmtree, build)
        source = os.path.join(build, "shim.c")
        with open(source, "w") as f:
            f.write(SHIM)
        shim = os.path.join(build, "shim.so")
        subprocess.run([cc, "-shared", "-fPIC", "-o", shim, source, "-ldl"], check=True)
        p = self.pane(prefix="ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=%s" % shim,
                      name="plugshim")
        p.wait(lambda s: s[-1].startswith("1/2 "))
        self.run_key(p, "g")
        start = time.time()
        p.wait(lambda s: s[0].endswith("~/start") and s[-1].startswith("1/2 "), timeout=3)
        self.assertLess(time.time() - start, 1.5)


SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

static int refuse(const char *path, int flags)
{
    return strstr(path, "zaq-pipe.") && (flags & O_ACCMODE) == O_WRONLY;
}

int open(const char *path, int flags, ...)
{
    static int (*real)(const char *, int, ...);
    if (!real)
        real = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, int);
        va_end(ap);
    }
    if (refuse(path, flags)) {
        errno = EACCES;
        return -1;
    }
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, int);
        va_end(ap);
    }
    return open(path, flags, mode);
}
"""


if __name__ == "__main__":
    unittest.main()
