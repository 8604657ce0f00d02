# which: the search path as the shell walks it, and executable regular files only.
from harness import case

USAGE = "usage: which [-a] name ...\n"
SCRIPT = {"data": "#!/bin/sh\necho ran\n", "mode": 0o755}
PLAIN = {"data": "#!/bin/sh\n", "mode": 0o644}
TREE = {"a/prog": SCRIPT, "b/prog": SCRIPT, "b/only": SCRIPT, "c/plain": PLAIN, "b/plain": SCRIPT,
        "c/dir/x": "", "b/dir": SCRIPT, "prog": SCRIPT, "here": PLAIN, "sub/x": "",
        "c/link": {"symlink": "../b/only"}, "c/dangling": {"symlink": "nowhere"}}
AB = {"PATH": "{dir}/a:{dir}/b"}


def missing(*names):
    return "".join(f"which: {n}: not an external command\n" for n in names)


CASES = [
    case(["which", "only"], files=TREE, env=AB, stdout="{dir}/b/only\n"),
    case(["which", "prog"], files=TREE, env=AB, stdout="{dir}/a/prog\n"),
    case(["which", "-a", "prog"], files=TREE, env=AB, stdout="{dir}/a/prog\n{dir}/b/prog\n"),
    case(["which", "-a", "prog"], files=TREE, env={"PATH": "{dir}/b:{dir}/a"}, stdout="{dir}/b/prog\n{dir}/a/prog\n"),
    case(["which", "-a", "only", "prog"], files=TREE, env=AB, stdout="{dir}/b/only\n{dir}/a/prog\n{dir}/b/prog\n"),
    case(["which", "nope"], files=TREE, env=AB, stderr=missing("nope"), status=2),
    case(["which", "nope", "only", "gone"], files=TREE, env=AB, stdout="{dir}/b/only\n",
         stderr=missing("nope", "gone"), status=1),
    case(["which", "only", "prog"], files=TREE, env=AB, stdout="{dir}/b/only\n{dir}/a/prog\n"),
    case(["which", "only"], files=TREE, env={"PATH": None}, stderr="which: $PATH is not set\n", status=3),
    case(["which", "./prog"], files=TREE, env={"PATH": None}, stderr="which: $PATH is not set\n", status=3),
    # An empty element does not mean the working directory.
    case(["which", "prog"], files=TREE, env={"PATH": ""}, stderr=missing("prog"), status=2),
    case(["which", "prog"], files=TREE, env={"PATH": ":"}, stderr=missing("prog"), status=2),
    case(["which", "only"], files=TREE, env={"PATH": "::{dir}/b:"}, stdout="{dir}/b/only\n"),
    case(["which", "prog"], files=TREE, env={"PATH": "."}, stdout="./prog\n"),
    case(["which", "prog"], files=TREE, env={"PATH": "{dir}/a/"}, stdout="{dir}/a/prog\n"),
    case(["which", "prog"], files=TREE, env={"PATH": "/"}, stderr=missing("prog"), status=2),
    # Not executable, or not a regular file: passed over for a later directory.
    case(["which", "plain"], files=TREE, env={"PATH": "{dir}/c:{dir}/b"}, stdout="{dir}/b/plain\n"),
    case(["which", "-a", "dir"], files=TREE, env={"PATH": "{dir}/c:{dir}/b"}, stdout="{dir}/b/dir\n"),
    case(["which", "plain"], files=TREE, env={"PATH": "{dir}/c"}, stderr=missing("plain"), status=2),
    # Links are followed; one that leads nowhere matches nothing.
    case(["which", "link", "dangling"], files=TREE, env={"PATH": "{dir}/c"}, stdout="{dir}/c/link\n",
         stderr=missing("dangling"), status=1),
    # An element that is a file, or missing, matches nothing.
    case(["which", "only"], files=TREE, env={"PATH": "{dir}/c/plain:{dir}/missing:{dir}/b"}, stdout="{dir}/b/only\n"),
    # A name with a slash is taken as it is, relative to the working directory.
    case(["which", "./prog"], files=TREE, env=AB, stdout="./prog\n"),
    case(["which", "a/prog"], files=TREE, env={"PATH": "/nowhere"}, stdout="a/prog\n"),
    case(["which", "{dir}/b/only"], files=TREE, env=AB, stdout="{dir}/b/only\n"),
    case(["which", "./here"], files=TREE, env=AB, stderr=missing("./here"), status=2),
    case(["which", "./sub"], files=TREE, env=AB, stderr=missing("./sub"), status=2),
    case(["which", "./none"], files=TREE, env=AB, stderr=missing("./none"), status=2),
    case(["which", "only"], files=TREE, env={"PATH": "{dir}/a:{dir}/b:/usr/bin:/bin"}, user="korel-test",
         stdout="{dir}/b/only\n"),
    case(["which"], stderr=USAGE, status=1),
    case(["which", "-a"], stderr=USAGE, status=1),
    case(["which", "-x", "sh"], stderr=USAGE, status=1),
    case(["which", "--", "only"], files=TREE, env=AB, stdout="{dir}/b/only\n"),
    # A directory an ordinary user may pass through but not read: the shell runs
    # the command found there, so which finds it too; a file only root may run is not
    # the user's command.
    case(["sh", "-c",
          'mkdir priv && printf "#!/bin/sh\\necho ran\\n" > priv/korelcaseprog && chmod 755 priv/korelcaseprog && '
          ': > priv/rootonly && chmod 700 priv/rootonly && chmod 711 priv && '
          'exec setpriv --reuid=korel-test --regid=korel-test --clear-groups /bin/sh -c '
          '\'PATH=$1; ls priv >/dev/null 2>&1 && echo readable; "$KOREL_BOX" which korelcaseprog; '
          'korelcaseprog; "$KOREL_BOX" which rootonly; echo $?\' sh "$(pwd)/priv"'],
         binary="/bin/sh", stdout="{dir}/priv/korelcaseprog\nran\n2\n", stderr=missing("rootonly")),
]
