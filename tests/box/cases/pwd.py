# pwd: the shell's PWD when it names the working directory, else the physical path.
from harness import case

USAGE = "usage: pwd [-LP]\n"
TREE = {"real/sub/x": "", "link": {"symlink": "real"}, "up": {"symlink": "real/sub"}, "other/x": "",
        "real/self": {"symlink": "."}}


def inreal(command, via="link"):
    return ["sh", "-c", f'cd {via} && {command}']


CASES = [
    # The shell keeps the link path in PWD.
    case(inreal('"$KOREL_BOX" pwd'), binary="/bin/sh", files=TREE, stdout="{dir}/link\n"),
    case(inreal('"$KOREL_BOX" pwd -L'), binary="/bin/sh", files=TREE, stdout="{dir}/link\n"),
    case(inreal('"$KOREL_BOX" pwd -P'), binary="/bin/sh", files=TREE, stdout="{dir}/real\n"),
    case(inreal('"$KOREL_BOX" pwd -LP'), binary="/bin/sh", files=TREE, stdout="{dir}/real\n"),
    case(inreal('"$KOREL_BOX" pwd -P -L'), binary="/bin/sh", files=TREE, stdout="{dir}/link\n"),
    case(inreal('"$KOREL_BOX" pwd ignored operands'), binary="/bin/sh", files=TREE, stdout="{dir}/link\n"),
    case(["pwd"], files=TREE, env={"PWD": "{dir}"}, stdout="{dir}\n"),
    # A PWD that names another directory, is relative, is unset or does not exist.
    case(["pwd"], files=TREE, env={"PWD": "{dir}/other"}, stdout="{dir}\n"),
    case(inreal('PWD=self "$KOREL_BOX" pwd', via="real"), binary="/bin/sh", files=TREE, stdout="{dir}/real\n"),
    case(inreal('unset PWD; "$KOREL_BOX" pwd'), binary="/bin/sh", files=TREE, stdout="{dir}/real\n"),
    case(["pwd"], files=TREE, env={"PWD": "{dir}/missing"}, stdout="{dir}\n"),
    # "." and ".." components: "{dir}/up/.." stats as real, but a shell goes to {dir}.
    case(inreal('PWD={dir}/up/.. "$KOREL_BOX" pwd', via="real"), binary="/bin/sh", files=TREE,
         stdout="{dir}/real\n"),
    case(inreal('PWD={dir}/link/. "$KOREL_BOX" pwd'), binary="/bin/sh", files=TREE, stdout="{dir}/real\n"),
    case(inreal('PWD={dir}/link/sub/.. "$KOREL_BOX" pwd'), binary="/bin/sh", files=TREE, stdout="{dir}/real\n"),
    # Names that only begin with dots are ordinary.
    case(inreal('"$KOREL_BOX" pwd', via="...d"), binary="/bin/sh", files={"...d/x": "", ".e/x": ""},
         stdout="{dir}/...d\n"),
    case(["pwd"], files=TREE, env={"PWD": "{dir}//link/"}, setup=None, stdout="{dir}\n"),
    case(inreal('PWD={dir}//link/ "$KOREL_BOX" pwd'), binary="/bin/sh", files=TREE, stdout="{dir}//link/\n"),
    case(["sh", "-c", 'mkdir gone && cd gone && rmdir ../gone && "$KOREL_BOX" pwd'], binary="/bin/sh",
         stderr="pwd: getcwd: No such file or directory\n", status=1),
    case(["sh", "-c", 'mkdir gone && cd gone && rmdir ../gone && "$KOREL_BOX" pwd -P'], binary="/bin/sh",
         stderr="pwd: getcwd: No such file or directory\n", status=1),
    case(["pwd", "-x"], stderr=USAGE, status=1),
    case(["pwd"], env={"PWD": "{dir}"}, stdout_file="/dev/full",
         stderr="pwd: ferror <stdout>: No space left on device\n", status=1),
]
