from harness import case

USAGE = "usage: yes [string]\n"


def sh(script, **kw):
    """A shell line with the box linked as ./yes."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" yes && ' + script], binary="/bin/sh", **kw)


CASES = [
    sh("./yes | head -n 3", stdout="y\ny\ny\n"),
    sh("./yes hello world | head -n 2", stdout="hello\nhello\n"),
    sh("./yes '' | head -n 2", stdout="\n\n"),
    sh("./yes -- -x | head -n 2", stdout="-x\n-x\n"),
    sh("./yes | head -c 200000 | tr -d y | wc -c", stdout="100000\n"),
    sh("./yes $(head -c 100000 /dev/zero | tr '\\0' a) | head -n 3 | wc -c", stdout="300003\n"),
    case(["yes", "-x"], stderr=USAGE, status=1),
    # A write that fails ends yes with the closing check's message.
    case(["yes"], stdout_file="/dev/full",
         stderr="yes: ferror <stdout>: No space left on device\n", status=1),
    sh("trap '' PIPE; { ./yes; echo \"status $?\" >&2; } | head -n 1", stdout="y\n",
       stderr="./yes: ferror <stdout>: Broken pipe\nstatus 1\n"),
]
