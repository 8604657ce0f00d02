# mkdir: modes under any umask, parents, set-id bits, failures.
from harness import case, Pattern

USER = "korel-test"
USAGE = "usage: mkdir [-p] [-m mode] name ...\n"


def sh(script, **kw):
    return case(["sh", "-c", script], binary="/bin/sh", **kw)


M = '"$KOREL_BOX" mkdir'

CASES = [
    case(["mkdir"], stderr=USAGE, status=1),
    case(["mkdir", "-m"], stderr=USAGE, status=1),
    case(["mkdir", "-x", "d"], stderr=USAGE, status=1),
    # Modes by stat: the umask applies to the default mode only.
    *[sh(f'umask {mask} && {M} d && {M} -m 700 e && {M} -m u=rwx,g=rx f && stat -c %a d e f',
         stdout=out) for mask, out in [("022", "755\n700\n757\n"), ("077", "700\n700\n757\n"),
                                        ("0277", "500\n700\n757\n")]],
    # -p: parents get owner write and search whatever the umask.
    *[sh(f'umask {mask} && {M} -p a/b/c && stat -c %a a a/b a/b/c', stdout=out)
      for mask, out in [("022", "755\n755\n755\n"), ("077", "700\n700\n700\n"),
                        ("0277", "700\n700\n500\n")]],
    sh(f'umask 022 && {M} -p -m 700 a/b && stat -c %a a a/b', stdout="755\n700\n"),
    # Set-user-ID and set-group-ID are kept; an existing directory keeps its mode.
    sh(f'{M} -m 2775 d && {M} -m 4755 e && stat -c %a d e', stdout="2775\n4755\n"),
    sh(f'{M} -p -m 2775 x/d && stat -c %a x/d && chmod 00700 x/d && {M} -p -m 2775 x/d && stat -c %a x/d',
       stdout="2775\n700\n"),
    case(["mkdir", "-p", "d"], files={"d/x": ""}),
    case(["mkdir", "-p", "f/g"], files={"f": ""}, stderr="mkdir: mkdir f/g: Not a directory\n", status=1),
    case(["mkdir", "-p", "f"], files={"f": ""}, stderr="mkdir: f: Not a directory\n", status=1),
    # One failure does not stop the others.
    case(["mkdir", "d", "e"], files={"d/x": ""}, stderr="mkdir: mkdir d: File exists\n", status=1,
         check="test -d e"),
    case(["mkdir", "-m", "abc", "d"], stderr=Pattern(r"mkdir: .*abc.*\n"), status=1),
    case(["mkdir", "r/d"], files={"r": {"dir": True, "mode": 0o555}}, user=USER,
         stderr="mkdir: mkdir r/d: Permission denied\n", status=1),
]
