# ln: every form, -P and -L, directories, the same file, atomic -f, and races.
from harness import case, Pattern

USER = "korel-test"
USAGE = ("usage: ln [-f] [-L | -P | -s] target [name]\n"
         "       ln [-f] [-L | -P | -s] target ... dir\n")


def sh(script, **kw):
    return case(["sh", "-c", script], binary="/bin/sh", **kw)


L = '"$KOREL_BOX" ln'
# While ln -sf switches "cur" between two targets 2,000 times, "cur" is never missing.
SWITCH = r'''
import os, subprocess
box = os.environ["KOREL_BOX"]
open("one", "w").close(); open("two", "w").close()
os.symlink("one", "cur")
pid = os.fork()
if pid == 0:
    subprocess.run(["sh", "-c", 'for i in $(seq 1000); do "$0" ln -sf two cur; "$0" ln -sf one cur; done; touch done', box])
    os._exit(0)
missing = 0
while not os.path.exists("done"):
    try:
        os.lstat("cur")
    except FileNotFoundError:
        missing += 1
os.waitpid(pid, 0)
print("missing", missing, os.readlink("cur"), sorted(n for n in os.listdir(".") if n.startswith(".ln")))
'''

CASES = [
    case(["ln"], stderr=USAGE, status=1),
    case(["ln", "-x", "a"], stderr=USAGE, status=1),
    # Hard links: a name, into a directory, one operand into the working directory.
    sh(f'{L} a b && test a -ef b && mkdir d && {L} a d && test a -ef d/a && {L} x/c && test x/c -ef c',
       files={"a": "1", "x/c": "2"}),
    sh(f'{L} a b d && test d/a -ef a && test d/b -ef b', files={"a": "1", "b": "2", "d/": {"dir": True}}),
    case(["ln", "a", "b", "c"], files={"a": "", "b": "", "c": ""}, stderr="ln: c: not a directory\n",
         status=1),
    case(["ln", "a", "b", "nope"], files={"a": "", "b": ""}, stderr="ln: nope: not a directory\n",
         status=1),
    # "dir/" is named without its slash in messages.
    case(["ln", "a", "d/"], files={"a": "", "d/a": "x"},
         stderr="ln: linkat a <- d/a: File exists\n", status=1),
    case(["ln", "nope", "b"], stderr="ln: stat nope: No such file or directory\n", status=1),
    # The same file: a warning and status 1; with -f nothing and status 0.
    case(["ln", "a", "a"], files={"a": "1"}, stderr="ln: a and ./a are the same file\n", status=1,
         after={"a": "1"}),
    case(["ln", "-f", "a", "a"], files={"a": "1"}, after={"a": "1"}),
    sh(f'{L} a b; {L} -f a b; echo $?; ls -A', files={"a": "1"}, stdout="0\na\nb\n"),
    # A symbolic link onto the file it would point to keeps that file, with or without -f.
    sh(f'{L} -sf a a; echo $?; cat a; {L} -s a a; echo $?; mkdir x; echo y > x/y; {L} -sf y x/y; echo $?; cat x/y',
       files={"a": "1\n"}, stdout="1\n1\n1\n1\ny\n",
       stderr="ln: a and ./a are the same file\nln: a and ./a are the same file\nln: y and ./x/y are the same file\n"),
    # Symbolic links: stored as given, dangling is fine, -sf replaces.
    sh(f'{L} -s missing b && readlink b && {L} -s x b; {L} -sf x b && readlink b', stdout="missing\nx\n",
       stderr="ln: symlinkat x <- ./b: File exists\n"),
    # -P links the link itself; -L (the default) the file behind it.
    sh(f'ln -s a l && {L} -P l p && {L} l q && {L} -L l r && test -L p && test ! -L q && test q -ef a && test r -ef a',
       files={"a": "1"}),
    # -f is atomic: a link that cannot be made leaves the old name as it was.
    sh(f'echo shm > /dev/shm/korel-ln-$$ && {L} -f /dev/shm/korel-ln-$$ b; echo $?; rm /dev/shm/korel-ln-$$; cat b; ls -A',
       files={"b": "old\n"}, stdout="1\nold\nb\n",
       stderr=Pattern(r"ln: linkat /dev/shm/korel-ln-\d+ <- \./b: Invalid cross-device link\n")),
    sh(f'{L} -f a d; echo $?; ls -A . d', files={"a": "1", "d/a/x": ""}, stdout="1\n.:\na\nd\n\nd:\na\n",
       stderr="ln: unlinkat d a: Is a directory\n"),
    # Into a directory the user may write and search but not read.
    case(["ln", "a", "w"], files={"a": "1", "w": {"dir": True, "mode": 0o300}}, user=USER,
         check="test -f w/a"),
    # -f of a root-owned file over the user's own name: protected hard links refuse it, the name stays.
    sh(f'echo root > r && chmod 644 r && echo mine > m && chown {USER} m && '
       f'setpriv --reuid={USER} --regid={USER} --clear-groups "$KOREL_BOX" ln -f r m; echo $?; cat m; ls -A',
       stdout="1\nmine\nm\nr\n", stderr="ln: linkat r <- ./m: Operation not permitted\n"),
    case(["python3", "-c", SWITCH], binary="/usr/bin/python3", stdout="missing 0 one []\n", timeout=600),
]
