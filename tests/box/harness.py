"""Run table-driven cases against the box as a user meets it.

A case file (cases/<utility>.py) defines CASES, a list of case(...) records.
Each case runs in a fresh temporary directory that holds the files it lays
out, with argv exactly as given (argv[0] included), and compares standard
output, standard error, the exit status and, optionally, files afterwards.

    python3 harness.py BOX cases/cat.py [more case files]
"""

import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

ANY = object()  # matches whatever the stream holds


class Pattern:
    """Expected text given as a regular expression (full match)."""

    def __init__(self, regex):
        self.regex = re.compile(regex.encode() if isinstance(regex, str) else regex, re.S)

    def matches(self, data):
        return self.regex.fullmatch(data) is not None

    def __repr__(self):
        return f"Pattern({self.regex.pattern!r})"


def case(argv, stdin=b"", files=None, stdout=b"", stderr=b"", status=0, after=None,
         env=None, setup=None, check=None, binary=None, user=None, timeout=20,
         name=None, limit_as=None, stdin_closed=False, stdout_file=None, sanitized=True,
         cpu=None):
    """One run of one utility.

    argv:    the whole argument vector; argv[0] is what the utility sees.
    stdin:   bytes or str fed on standard input (None: /dev/null).
    files:   {relative path: content}; content is bytes/str, or a dict with
             keys "data", "mode", "symlink", "dir", "fifo".
    stdout, stderr: bytes/str, Pattern, or ANY.  "{dir}" in a str expectation
             is replaced by the case's directory.
    after:   {relative path: expected content, or None for "must not exist"}.
    env:     variables added to (or, with value None, removed from) a clean
             environment (PATH, LANG=C.UTF-8, HOME set to the case directory).
    setup:   shell command run in the directory before the utility.
    check:   shell command run afterwards; it must exit 0.
    binary:  another executable than the box (for test-only programs).
    user:    run as this user through setpriv (tests run as root).
    stdout_file: redirect standard output to this path (e.g. "/dev/full").
    sanitized: False skips the case in sanitizer builds (address-space limits
             and allocation failure cannot be shown there).
    cpu:     a bound in seconds on the processor time of each process the case
             starts; unlike the wall-clock timeout a busy machine does not
             stretch it, so it is the one that shows a run too slow.
    """
    return dict(argv=argv, stdin=stdin, files=files or {}, stdout=stdout, stderr=stderr,
                status=status, after=after or {}, env=env or {}, setup=setup, check=check,
                binary=binary, user=user, timeout=timeout, name=name, limit_as=limit_as,
                stdin_closed=stdin_closed, stdout_file=stdout_file, sanitized=sanitized, cpu=cpu)


_links = {}


def boxlink(box):
    if box not in _links:
        where = tempfile.mkdtemp(prefix="korel-boxlink-")
        os.chmod(where, 0o755)  # ordinary test users run the box through it too
        os.symlink(box, os.path.join(where, "korel-box"))
        _links[box] = os.path.join(where, "korel-box")
    return _links[box]


def tobytes(value, directory):
    if isinstance(value, str):
        return value.replace("{dir}", directory).encode()
    return value


def layout(directory, files):
    for path, content in files.items():
        full = os.path.join(directory, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if isinstance(content, dict):
            if "symlink" in content:
                os.symlink(content["symlink"], full)
                continue
            if content.get("dir"):
                os.makedirs(full, exist_ok=True)
            elif content.get("fifo"):
                os.mkfifo(full)
            else:
                with open(full, "wb") as f:
                    f.write(tobytes(content.get("data", b""), directory))
            if "mode" in content:
                os.chmod(full, content["mode"])
        else:
            with open(full, "wb") as f:
                f.write(tobytes(content, directory))


def same(expected, actual, directory):
    if expected is ANY:
        return True
    if isinstance(expected, Pattern):
        return expected.matches(actual)
    return tobytes(expected, directory) == actual


def run_case(box, c, index):
    label = c["name"] or " ".join(repr(a) if not a or " " in a else a for a in c["argv"])
    directory = tempfile.mkdtemp(prefix="korel-case-")
    os.chmod(directory, 0o777)
    problems = []
    try:
        layout(directory, c["files"])
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "HOME": directory, "TMPDIR": directory}
        for key, value in c["env"].items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = tobytes(value, directory).decode()
        # Shell commands reach the box under test through a link named after the
        # box itself, since the static build answers only to that name.
        env["KOREL_BOX"] = boxlink(box)
        if c["setup"]:
            subprocess.run(["sh", "-c", c["setup"]], cwd=directory, env=env, check=True)
        executable = c["binary"] or box
        argv = [tobytes(a, directory) for a in c["argv"]]
        prefix = []
        if c["limit_as"]:
            prefix = ["prlimit", f"--as={c['limit_as']}", "--"]
        if c["user"]:
            for root, dirs, names in os.walk(directory):
                for n in dirs + names:
                    try:
                        shutil.chown(os.path.join(root, n), c["user"], c["user"])
                    except (PermissionError, LookupError, OSError):
                        pass
            prefix += ["setpriv", f"--reuid={c['user']}", f"--regid={c['user']}", "--clear-groups", "--"]
        if prefix:
            # Run through a tiny exec wrapper so argv[0] still reaches the box unchanged.
            command = prefix + [sys.executable, "-c",
                                "import os,sys; os.execv(sys.argv[1], sys.argv[2:])",
                                executable] + argv
            exe = None
        else:
            command, exe = argv, executable
        out = open(c["stdout_file"], "wb") if c["stdout_file"] else subprocess.PIPE
        if c["stdin_closed"]:
            stdin, data = subprocess.DEVNULL, None
        elif c["stdin"] is None:
            stdin, data = subprocess.DEVNULL, None
        else:
            stdin, data = None, tobytes(c["stdin"], directory)

        def preexec(closed=c["stdin_closed"], cpu=c["cpu"]):
            if cpu:
                resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))
            if closed:
                os.close(0)
        try:
            proc = subprocess.run(command, executable=exe, cwd=directory, env=env, input=data,
                                  stdin=stdin, stdout=out, stderr=subprocess.PIPE,
                                  timeout=c["timeout"], preexec_fn=preexec)
        except subprocess.TimeoutExpired:
            problems.append(f"timed out after {c['timeout']} s")
            return label, problems
        finally:
            if c["stdout_file"]:
                out.close()
        stdout = proc.stdout if proc.stdout is not None else b""
        if not same(c["stdout"], stdout, directory):
            problems.append(f"stdout: expected {show(c['stdout'], directory)}, got {stdout!r}")
        if not same(c["stderr"], proc.stderr, directory):
            problems.append(f"stderr: expected {show(c['stderr'], directory)}, got {proc.stderr!r}")
        if c["status"] is not ANY and proc.returncode != c["status"]:
            problems.append(f"status: expected {c['status']}, got {proc.returncode}")
        for path, expected in c["after"].items():
            full = os.path.join(directory, path)
            if expected is None:
                if os.path.lexists(full):
                    problems.append(f"{path}: should not exist")
                continue
            try:
                with open(full, "rb") as f:
                    data = f.read()
            except OSError as e:
                problems.append(f"{path}: {e}")
                continue
            if not same(expected, data, directory):
                problems.append(f"{path}: expected {show(expected, directory)}, got {data!r}")
        if c["check"]:
            r = subprocess.run(["sh", "-c", c["check"]], cwd=directory, env=env,
                               capture_output=True)
            if r.returncode != 0:
                problems.append(f"check failed: {c['check']}: {r.stdout!r} {r.stderr!r}")
    finally:
        subprocess.run(["chmod", "-R", "u+rwx", directory], capture_output=True)
        # rm copes with trees deeper than Python's recursion limit (a case that timed out).
        subprocess.run(["rm", "-rf", directory], capture_output=True)
        shutil.rmtree(directory, ignore_errors=True)
    return label, problems


def show(expected, directory):
    if isinstance(expected, (str, bytes)):
        return repr(tobytes(expected, directory))
    return repr(expected)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    box = os.path.abspath(sys.argv[1])
    sys.modules["harness"] = sys.modules[__name__]
    failed = total = 0
    for path in sys.argv[2:]:
        namespace = {"__file__": path}
        with open(path) as f:
            exec(compile(f.read(), path, "exec"), namespace)
        for i, c in enumerate(namespace["CASES"]):
            if not c["sanitized"] and os.environ.get("KOREL_SANITIZED") == "1":
                continue
            total += 1
            label, problems = run_case(box, c, i)
            if problems:
                failed += 1
                print(f"FAIL {os.path.basename(path)}[{i}] {label}")
                for p in problems:
                    print(f"    {p}")
    print(f"{total - failed} passed, {failed} failed")
    for link in _links.values():
        shutil.rmtree(os.path.dirname(link), ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
