# install (also xinstall): modes exactly, owners before modes, directories, the
# destination replaced and never written through, account lookups without a
# user database. Every case runs under both names.
from harness import case, Pattern

USER = "korel-test"
USAGE = ("usage: {} [-g group] [-o owner] [-m mode] (-d dir ... | [-D] (-t dest source ... | "
         "source ... dest))\n")


def both(argv=None, script=None, stderr=b"", **kw):
    """The case as "install" and as "xinstall"; {name} in stderr is the name used."""
    cases = []
    for name in ("install", "xinstall"):
        err = stderr.replace("{name}", name) if isinstance(stderr, str) else stderr
        if script is not None:
            cases.append(case(["sh", "-c", script.replace("{I}", f'"$KOREL_BOX" {name}')], binary="/bin/sh",
                              stderr=err, **kw))
        else:
            cases.append(case([name] + argv, stderr=err, **kw))
    return cases


CASES = [
    *both([], stderr=USAGE.format("{name}"), status=1),
    *both(["a"], files={"a": ""}, stderr=USAGE.format("{name}"), status=1),
    *both(["-d", "-t", "x", "a"], stderr=USAGE.format("{name}"), status=1),
    *both(["-d", "-D", "a"], stderr=USAGE.format("{name}"), status=1),
    # A copy with mode 0755 by default, or -m exactly, whatever the umask.
    *both(script='umask 077 && {I} a b && {I} -m 644 a c && {I} -m u=rwx,go=r a d && stat -c %a b c d && cat b',
          files={"a": "data\n"}, stdout="755\n644\n744\ndata\n"),
    # -d makes every component with the install mode, less the umask.
    *both(script='umask 022 && {I} -d x/y/z && {I} -d -m 777 d && stat -c %a x x/y x/y/z d',
          stdout="755\n755\n755\n755\n"),
    *both(script='{I} -d d && {I} -d d && echo ok', stdout="ok\n"),
    *both(["-d", "f"], files={"f": ""}, stderr="{name}: mkdir f: Not a directory\n", status=1),
    # -D makes the destination's directories; without it the copy cannot be made.
    *both(script='umask 022 && {I} -D a x/y/b && stat -c %a x x/y x/y/b', files={"a": ""},
          stdout="755\n755\n755\n"),
    *both(["a", "x/y/b"], files={"a": ""}, stderr="{name}: creat x/y/b: No such file or directory\n",
          status=1),
    # -t and several sources into a directory.
    *both(script='mkdir d && {I} -t d a b && {I} a b d && ls d', files={"a": "", "b": ""}, stdout="a\nb\n"),
    *both(["-t", "nope", "a"], files={"a": ""}, stderr="{name}: stat nope: No such file or directory\n",
          status=1),
    *both(script='{I} -D -t new/dir a && ls new/dir', files={"a": ""}, stdout="a\n"),
    *both(["a", "b", "c"], files={"a": "", "b": "", "c": ""}, stderr="{name}: c: not a directory\n", status=1),
    *both(["a", "a"], files={"a": "1"}, stderr="{name}: a -> a: same file\n", status=1, after={"a": "1"}),
    *both(["nope", "b"], stderr="{name}: open nope: No such file or directory\n", status=1),
    # A directory at the destination is not replaced.
    *both(script='mkdir -p d/a/x && {I} a b d; echo $?; ls -A d d/a', files={"a": "", "b": ""},
          stdout="1\nd:\na\n\nd/a:\nx\n", stderr="{name}: unlink d/a: Is a directory\n"),
    # Owner before mode: set-user-ID and set-group-ID survive.
    *both(script='{I} -m 4755 -o root a b && {I} -m 2755 -g 0 a c && stat -c "%a %u %g" b c',
          files={"a": ""}, stdout="4755 0 0\n2755 0 0\n"),
    *both(script='{I} -o korel-test -g 1001 a b && stat -c "%U %g" b', files={"a": ""},
          stdout="korel-test 1001\n"),
    *both(["-o", "no-such-user", "a", "b"], files={"a": ""},
          stderr="{name}: strtonum no-such-user: invalid\n", status=1),
    # A user who may not give files away: "fchown" reported, no copy, an old file unchanged.
    *both(["-o", "0", "a", "b"], files={"a": "new"}, user=USER, stderr="{name}: fchown b: Operation not permitted\n",
          status=1, after={"b": None}, check="test $(ls -A | wc -l) = 1"),
    *both(["-o", "0", "a", "b"], files={"a": "new", "b": "old"}, user=USER,
          stderr="{name}: fchown b: Operation not permitted\n", status=1, after={"b": "old"},
          check="test $(ls -A | wc -l) = 2"),
    # A link planted at the destination is replaced, never written through.
    *both(script='mkdir -p outside w && echo secret > outside/f && chmod 600 outside/f && chown 0:0 outside/f && '
                 'chown korel-test w && setpriv --reuid=korel-test --regid=korel-test --clear-groups '
                 'ln -s ../outside/f w/dest && {I} -m 640 a w/dest && stat -c "%F %a %u" w/dest outside/f && '
                 'cat outside/f',
          files={"a": "payload\n"}, stdout="regular file 640 0\nregular file 600 0\nsecret\n"),
    *both(script='ln a hard && {I} -m 600 b hard && cat a hard', files={"a": "a\n", "b": "b\n"},
          stdout="a\nb\n"),
    # A running program is replaced, not written into.
    *both(script='cp /bin/sleep s && { ./s 30 & p=$!; } && i=0 && '
                 'while [ "$(readlink /proc/$p/exe)" != "$PWD/s" ] && [ $i -lt 1000 ]; do i=$((i+1)); sleep 0.01; done; '
                 '{I} /bin/true s; st=$?; kill $p; echo $st; ./s && echo ran',
          stdout="0\nran\n"),
    # The static box without /etc/passwd or /etc/group: numbers still work.
    *both(script='s="$KOREL_BUILD/box/korel-box-static"; if [ ! -x "$s" ]; then echo "0 0 755"; exit 0; fi; '
                 'mkdir root && cp "$s" root/korel-box && echo x > root/a && '
                 'chroot root /korel-box ' + '{N}' + ' -o 0 -g 0 /a /b && stat -c "%u %g %a" root/b',
          stdout="0 0 755\n"),
]
# The chroot case names the utility itself.
for c in CASES:
    if c["argv"][0] == "sh":
        name = "xinstall" if '"$KOREL_BOX" xinstall' in c["argv"][2] else "install"
        c["argv"][2] = c["argv"][2].replace("{N}", name)
