"""lumo and its child: exit statuses and messages, the output copy file, the
child's environment, the serial line with stty, and the command line."""

import concurrent.futures
import os
import pwd
import signal
import subprocess
import time

from lumotest import LUMO, SLOW, Display, Lumo, check, finish, read_file, wait_for, scratch

display = Display(40)
tmp = scratch("lumo-child-")


def run(args, env=None, timeout=15, stdout=subprocess.DEVNULL):
    lumo = Lumo(display, args, env=env, stdout=stdout)
    status = lumo.wait(timeout)
    err = lumo.stderr()
    lumo.close()
    return status, err


# Exit statuses and messages: (what, command, status, message).
EXITS = [
    ("status 3", ["sh", "-c", "echo hi; exit 3"], 1, "child exited with status 3\n"),
    ("status 0", ["sh", "-c", "echo hi"], 0, ""),
    ("killed", ["sh", "-c", "kill -9 $$"], 1, "child terminated due to signal 9\n"),
    ("not found", ["/nonexistent/program"], 1, "child exited with status 1\n"),
]
for what, cmd, want_status, want_err in EXITS:
    out = os.path.join(tmp, "exit.out")
    status, err = run(["-o", out, "-e"] + cmd)
    check(status == want_status, "%s: status %r, want %r" % (what, status, want_status))
    check(err == want_err, "%s: stderr %r, want %r" % (what, err, want_err))
    if "echo hi" in cmd[-1]:
        check(read_file(out) == b"hi\r\n", "%s: -o holds %r" % (what, read_file(out)))
    os.unlink(out)

# A child that closes its terminal and keeps running: the end of file ends
# lumo with status 0 after a short grace, and lumo's end hangs the child up.
out = os.path.join(tmp, "closed.out")
pidfile = os.path.join(tmp, "closed.pid")
status, err = run(["-o", out, "sh", "-c", "echo bye; echo $$ > %s; exec sleep 120 <&- >&- 2>&-" % pidfile],
                  timeout=30)
check((status, err) == (0, ""), "terminal closed, child running: %r %r" % (status, err))
check(read_file(out) == b"bye\r\n", "terminal closed, child running: -o holds %r" % read_file(out))


def ended(pid):
    stat = read_file("/proc/%d/stat" % pid)
    return stat is None or stat.rsplit(b")", 1)[1].split()[0] == b"Z"


closedpid = int(read_file(pidfile) or b"0")
check(closedpid > 0 and wait_for(lambda: ended(closedpid)), "terminal closed: the child was not hung up")

# -o - copies the child's bytes, escape sequences included, to standard output.
r = subprocess.run([LUMO, "-o", "-", "printf", r"\033[1mbold\033[0m\n"], env=display.env(),
                   capture_output=True, timeout=15 * SLOW)
check(r.returncode == 0, "-o -: status %d" % r.returncode)
check(r.stdout == b"\033[1mbold\033[0m\r\n", "-o -: stdout %r" % r.stdout)

# An existing output file is appended to, never overwritten in place.
out = os.path.join(tmp, "append.out")
with open(out, "w") as f:
    f.write("an older and much longer text\n")
status, err = run(["-o", out, "printf", "new"])
check(read_file(out) == b"an older and much longer text\nnew", "-o appends: %r" % read_file(out))
os.unlink(out)

# An output file that cannot be opened is reported; the terminal still works.
status, err = run(["-o", "/nonexistent/dir/out", "sh", "-c", "exit 4"])
check(err == "Error opening /nonexistent/dir/out:No such file or directory\nchild exited with status 4\n",
      "-o unwritable: stderr %r" % err)
check(status == 1, "-o unwritable: status %r" % status)

# A child that prints and exits at once never loses its output.
def quick(i):
    out = os.path.join(tmp, "quick%d.out" % i)
    status, err = run(["-o", out, "-e", "printf", "run %d done" % i], timeout=30)
    data = read_file(out)
    if os.path.exists(out):
        os.unlink(out)
    return i, status, err, data


with concurrent.futures.ThreadPoolExecutor(12) as pool:
    lost = [r for r in pool.map(quick, range(300))
            if r[1:] != (0, "", ("run %d done" % r[0]).encode())]
check(not lost, "quick children: %d of 300 lost output, first %r" % (len(lost), lost[:1]))

# The child's environment: TERM and WINDOWID given, the account's names set,
# the size variables removed, signals at their defaults and none blocked.
envfile = os.path.join(tmp, "env.out")
script = ('env > %s; xprop -id "$WINDOWID" _NET_WM_PID >> %s; grep -E "^Sig(Blk|Ign)" /proc/self/status >> %s'
          % (envfile, envfile, envfile))
lumo = Lumo(display, ["sh", "-c", script], env={"COLUMNS": "5", "LINES": "7", "TERMCAP": "x", "SHELL": "/bin/sh",
                                                "LOGNAME": "someone", "HOME": "/nowhere"})
status = lumo.wait()
lumo.close()
text = (read_file(envfile) or b"").decode()
env = dict(line.split("=", 1) for line in text.splitlines() if "=" in line and not line.startswith("_NET"))
me = pwd.getpwuid(os.getuid())
check(status == 0, "env: status %r" % status)
check(env.get("TERM") == "lumo-256color", "env: TERM %r" % env.get("TERM"))
check(env.get("LOGNAME") == me.pw_name and env.get("USER") == me.pw_name, "env: LOGNAME/USER %r" % env)
check(env.get("HOME") == me.pw_dir, "env: HOME %r" % env.get("HOME"))
check(env.get("SHELL") == "/bin/sh", "env: SHELL %r" % env.get("SHELL"))
check(not {"COLUMNS", "LINES", "TERMCAP"} & set(env), "env: size variables kept")
check("_NET_WM_PID(CARDINAL) = %d" % lumo.proc.pid in text, "env: WINDOWID names lumo's window: %r" % text)
sig = dict(line.split(":\t") for line in text.splitlines() if line.startswith("Sig"))
check(int(sig.get("SigBlk", "1"), 16) == 0, "env: signals blocked in the child %r" % sig)
# SIGPIPE and SIGIO, which lumo itself ignores, are at their defaults.
check(int(sig.get("SigIgn", "0"), 16) & (1 << (signal.SIGPIPE - 1) | 1 << (signal.SIGIO - 1)) == 0,
      "env: SIGPIPE or SIGIO ignored in the child %r" % sig)

# Programs inside lumo find its terminal description.
tputfile = os.path.join(tmp, "tput.out")
status, err = run(["sh", "-c", "tput colors > %s" % tputfile])
check(status == 0 and read_file(tputfile) == b"256\n", "tput inside lumo: %r %r" % (status, read_file(tputfile)))

# Which program runs: the shell with no command or -e alone, a command named
# like an option after --, and an empty SHELL used as it is.
bindir = os.path.join(tmp, "bin")
os.mkdir(bindir)
marker = os.path.join(tmp, "marker")
for name in ("myshell", "-x", "stty"):
    with open(os.path.join(bindir, name), "w") as f:
        f.write('#!/bin/sh\necho "%s $*" >> %s\ntty >> %s\n' % (name, marker, marker))
    os.chmod(os.path.join(bindir, name), 0o755)
path = bindir + ":" + os.environ["PATH"]
shell = os.path.join(bindir, "myshell")
for what, args, want in [
    ("no command", [], "myshell \n"),
    ("-e alone", ["-e"], "myshell \n"),
    ("-- -x", ["--", "-x", "a"], "-x a\n"),
]:
    status, err = run(args, env={"SHELL": shell, "PATH": path})
    got = (read_file(marker) or b"").decode()
    check(status == 0 and got.startswith(want) and "/dev/pts/" in got, "%s: status %r ran %r" % (what, status, got))
    os.unlink(marker)
status, err = run(["-e", "true"], env={"SHELL": ""})
check(status == 0, "SHELL empty with a command: status %r" % status)
status, err = run([], env={"SHELL": ""})
check((status, err) == (1, "child exited with status 1\n"), "SHELL empty: %r %r" % (status, err))

# A serial line: stty runs with the fixed words and the arguments, its input
# on the line; the line's end ends lumo with status 0. Without -l no stty runs.
check(read_file(marker) is None, "stty ran without -l")
master, slave = os.openpty()
line = os.ttyname(slave)
lumo = Lumo(display, ["-l", line, "9600", "a b"], env={"PATH": path})
got = wait_for(lambda: (read_file(marker) or b"").decode().count("\n") >= 2)
got = (read_file(marker) or b"").decode()
check(got == "stty raw pass8 nl -echo -iexten -cstopb 38400 9600 a b\n%s\n" % line, "-l: stty saw %r" % got)
check(lumo.find_window() is not None and lumo.prop("WM_NAME") == 'WM_NAME(UTF8_STRING) = "lumo"',
      "-l: title %r" % lumo.prop("WM_NAME"))
os.write(master, b"from the line\r\n")
time.sleep(0.2)
check(lumo.proc.poll() is None, "-l: lumo ended early")
os.close(slave)
os.close(master)
status = lumo.wait()
check(status == 0, "-l: status %r at the line's end, stderr %r" % (status, lumo.stderr()))
lumo.close()
os.unlink(marker)

status, err = run(["-l", "/nonexistent/line"])
check((status, err) == (1, "open line '/nonexistent/line' failed: No such file or directory\n"),
      "-l missing: %r %r" % (status, err))

# A failing stty is reported and lumo goes on.
with open(os.path.join(bindir, "stty"), "w") as f:
    f.write("#!/bin/sh\nexit 1\n")
master, slave = os.openpty()
lumo = Lumo(display, ["-l", os.ttyname(slave)], env={"PATH": path})
check(wait_for(lambda: "Couldn't call stty" in lumo.stderr()), "stty failing: stderr %r" % lumo.stderr())
check(lumo.proc.poll() is None, "stty failing: lumo ended")
os.close(slave)
os.close(master)
lumo.wait()
lumo.close()

# The command line without a display: -v, the usage, no display, a bad font.
r = subprocess.run([LUMO, "-v"], capture_output=True, text=True)
check(r.returncode == 1 and r.stdout == "" and r.stderr.startswith(LUMO + " ") and r.stderr.endswith("\n")
      and len(r.stderr.split()) == 2, "-v: %r %r" % (r.returncode, r.stderr))
usage = ("usage: {0} [-aiv] [-c class] [-f font] [-g geometry] [-n name] [-o file]\n"
         "          [-T title] [-t title] [-w windowid] [[-e] command [args ...]]\n"
         "       {0} [-aiv] [-c class] [-f font] [-g geometry] [-n name] [-o file]\n"
         "          [-T title] [-t title] [-w windowid] -l line [stty_args ...]\n").format(LUMO)
for args in (["-x"], ["-f"], ["-ia-"]):
    r = subprocess.run([LUMO] + args, capture_output=True, text=True)
    check((r.returncode, r.stderr) == (1, usage), "usage for %r: %r %r" % (args, r.returncode, r.stderr))
r = subprocess.run([LUMO, "true"], capture_output=True, text=True, env=dict(os.environ, DISPLAY=""))
check((r.returncode, r.stderr) == (1, "can't open display\n"), "no display: %r %r" % (r.returncode, r.stderr))
# A font that does not exist, and one whose cells would have no size.
for font in ("-nosuch", "DejaVu Sans Mono:pixelsize=0"):
    status, err = run(["-f", font, "true"])
    check((status, err) == (1, "can't open font %s\n" % font), "bad font %r: %r %r" % (font, status, err))

display.close()
finish()
