# mktemp: every trailing X filled, O_EXCL with retries, TMPDIR, -p, -t, -u, -d, -q.
from harness import case, Pattern

USER = "korel-test"
USAGE = "usage: mktemp [-dqtu] [-p directory] [template]\n"


def sh(script, **kw):
    return case(["sh", "-c", script], binary="/bin/sh", **kw)


T = '"$KOREL_BOX" mktemp'
# 2,000 names from a template of three X's: collisions are near certain, so only
# creation with O_EXCL and a retry makes them all. Four loops at a time also
# race each other for the same names.
MANY = r'''
import os, subprocess, stat
box = os.environ["KOREL_BOX"]
os.umask(0)
for flag, kind, mode in (([], stat.S_ISREG, 0o600), (["-d"], stat.S_ISDIR, 0o700)):
    os.mkdir("m")
    names = set()
    script = "for i in $(seq 100); do \"$0\" mktemp %s m/t.XXX || exit 1; done" % " ".join(flag)
    for round in range(5):
        loops = [subprocess.Popen(["sh", "-c", script, box], stdout=subprocess.PIPE, text=True)
                 for _ in range(4)]
        for loop in loops:
            names.update(loop.communicate()[0].split())
    made = [os.lstat(os.path.join("m", n)) for n in os.listdir("m")]
    print(len(names), len(made), all(kind(s.st_mode) and stat.S_IMODE(s.st_mode) == mode for s in made))
    subprocess.run(["rm", "-rf", "m"])
'''

CASES = [
    case(["mktemp", "a", "b"], stderr=USAGE, status=1),
    case(["mktemp", "-p"], stderr=USAGE, status=1),
    case(["mktemp"], env={"TMPDIR": "{dir}"}, stdout=Pattern(r".*/tmp\.[A-Za-z0-9]{10}\n")),
    sh(f'unset TMPDIR; n=$({T}) && case $n in /tmp/tmp.??????????) test -f $n && rm $n && echo ok;; esac',
       stdout="ok\n"),
    # TMPDIR wins over -p; -p alone, -t both ways.
    sh(f'mkdir t p && TMPDIR=$PWD/t {T} -p p x.XXXX | sed "s|$PWD/||"', stdout=Pattern(r"t/x\.[A-Za-z0-9]{4}\n")),
    sh(f'mkdir p && unset TMPDIR && {T} -p p x.XXXX', stdout=Pattern(r"p/x\.[A-Za-z0-9]{4}\n")),
    sh(f'mkdir t && TMPDIR=t {T} -t y.XXXXX', stdout=Pattern(r"t/y\.[A-Za-z0-9]{5}\n")),
    case(["mktemp", "-t", "a/b.XXXX"], stderr="mktemp: template must not contain directory separators in -t mode\n",
         status=1),
    sh(f'mkdir -p d/a && TMPDIR=d {T} -t -p d a/b.XXXX', stdout=Pattern(r"d/a/b\.[A-Za-z0-9]{4}\n")),
    # Every trailing X is filled, also more than six and fewer; fewer than three are refused.
    sh(f'{T} x.XXXXXXXXXXXX | grep -c "^x\\.[A-Za-z0-9]\\{{12\\}}$"; {T} y.XXX | grep -c "^y\\.[A-Za-z0-9]\\{{3\\}}$"; '
       f'{T} d.XXXXXXXXXX | grep -c "XXXXXXXXXX$"', stdout="1\n1\n0\n", status=1),
    case(["mktemp", "x.XX"], stderr="mktemp: mkstemp x.XX: Invalid argument\n", status=1),
    case(["mktemp", "-d", "x"], stderr="mktemp: mkdtemp x: Invalid argument\n", status=1),
    # The file is 0600 and the directory 0700 under any umask; -u leaves no file; -d -u keeps the directory.
    sh(f'umask 0 && stat -c "%F %a" $({T} f.XXX) $({T} -d d.XXX)', stdout="regular empty file 600\ndirectory 700\n"),
    sh(f'n=$({T} -u u.XXXX) && test ! -e $n && n=$({T} -d -u v.XXXX) && test -d $n && echo ok', stdout="ok\n"),
    # -q: no message and status 1 where nothing can be made.
    case(["mktemp", "-q", "r/x.XXXX"], files={"r": {"dir": True, "mode": 0o555}}, user=USER, status=1),
    case(["mktemp", "r/x.XXXX"], files={"r": {"dir": True, "mode": 0o555}}, user=USER,
         stderr="mktemp: mkstemp r/x.XXXX: Permission denied\n", status=1),
    case(["python3", "-c", MANY], binary="/usr/bin/python3", stdout="2000 2000 True\n2000 2000 True\n",
         timeout=600),
]
