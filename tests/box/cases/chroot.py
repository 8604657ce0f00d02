# chroot: a root r holding a tiny static program, installed as /bin/sh and as
# /bin/show, that prints its arguments and its working directory.
from harness import case

SHOW = r'''
#include <stdio.h>
#include <unistd.h>
int main(int argc, char **argv)
{
    char here[4096];
    for (int i = 0; i < argc; i++)
        printf("%s\n", argv[i]);
    printf("in %s\n", getcwd(here, sizeof here));
    return 0;
}
'''
ROOT = ("mkdir -p r/bin && cat > show.c << 'EOF'\n" + SHOW + "\nEOF\n"
        "gcc -static -o r/bin/show show.c && cp r/bin/show r/bin/sh && touch r/bin/plain && chmod 644 r/bin/plain")


def inroot(argv, **kw):
    return case(argv, setup=ROOT, **kw)


CASES = [
    inroot(["chroot", "r"], env={"SHELL": None}, stdout="/bin/sh\n-i\nin /\n"),
    inroot(["chroot", "r"], env={"SHELL": "/bin/show"}, stdout="/bin/show\n-i\nin /\n"),
    inroot(["chroot", "r", "/bin/show", "a", "b"], stdout="/bin/show\na\nb\nin /\n"),
    inroot(["chroot", "r", "show"], env={"PATH": "/bin"}, stdout="show\nin /\n"),
    case(["chroot", "x"], stderr="chroot: chroot x: No such file or directory\n", status=1),
    inroot(["chroot", "r", "/bin/nosuch"], stderr="chroot: execvp /bin/nosuch: No such file or directory\n",
           status=127),
    inroot(["chroot", "r", "/bin/plain"], stderr="chroot: execvp /bin/plain: Permission denied\n", status=126),
    inroot(["chroot", "r", "/bin/show"], user="korel-test",
           stderr="chroot: chroot r: Operation not permitted\n", status=1),
    case(["chroot"], stderr="usage: chroot dir [cmd [arg ...]]\n", status=1),
]
