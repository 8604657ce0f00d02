from harness import case

USAGE = "usage: cols [-c num] [file ...]\n"
FIVE = "a\nb\nc\nd\ne\n"


def sh(script, **kw):
    """A shell line with the box linked as ./cols (so messages say ./cols)."""
    return case(["sh", "-c", 'ln -s "$KOREL_BOX" cols && ' + script], binary="/bin/sh", **kw)


# cols in a terminal 40 columns wide, COLUMNS unset: the width comes from the
# terminal (20 columns of two rows; at 65 it would be one row of 30). The tmux
# server has a socket of its own and goes when the case ends.
IN_TMUX = (
    'sock=korel-cols-$$; seq 1 30 | sed "s/.*/x/" > in; '
    'tmux -L $sock new-session -d -x 40 -y 10 "env -u COLUMNS ./cols < in; touch done; sleep 60"; '
    'i=0; until [ -e done ]; do i=$((i+1)); [ $i -gt 400 ] && break; sleep 0.025; done; '
    'tmux -L $sock capture-pane -p | sed "s/ *$//" | grep .; tmux -L $sock kill-server')

CASES = [
    sh(IN_TMUX, stdout=("x " * 14 + "x\n") * 2, env={"TERM": "xterm"}),
    # Every line not in the last column is padded, trailing blanks included.
    case(["cols", "-c", "20"], stdin=FIVE, stdout="a b c d e \n"),
    case(["cols", "-c", "3"], stdin=FIVE, stdout="a d\nb e\nc \n"),
    case(["cols", "-c", "1"], stdin=FIVE, stdout=FIVE),
    case(["cols", "-c", "6"], stdin="ab\n\u00e9\u00e9\u00e9\nc\n", stdout="ab\n\u00e9\u00e9\u00e9\nc\n"),
    case(["cols", "-c", "7"], stdin="ab\n\u00e9\u00e9\u00e9\nc\n", stdout="ab  c\n\u00e9\u00e9\u00e9 \n"),
    # A line wider than the width: one column.
    case(["cols", "-c", "3"], stdin="abcdef\nx\n", stdout="abcdef\nx\n"),
    case(["cols", "-c", "10"], stdin="a\nb", stdout="a b \n"),
    case(["cols", "-c", "9223372036854775807"], stdin=FIVE, stdout="a b c d e \n"),
    case(["cols", "-c", "80"], stdin="", stdout=""),
    # The width: -c, then COLUMNS, then the terminal, then 65.
    case(["cols"], stdin=FIVE, env={"COLUMNS": "4"}, stdout="a d\nb e\nc \n"),
    case(["cols", "-c", "3"], stdin=FIVE, env={"COLUMNS": "80"}, stdout="a d\nb e\nc \n"),
    case(["cols"], stdin=FIVE, env={"COLUMNS": "x"}, stderr="cols: strtonum x: invalid\n", status=1),
    case(["cols"], stdin=FIVE, env={"COLUMNS": "0"}, stderr="cols: strtonum 0: too small\n", status=1),
    case(["cols"], stdin="x\n" * 40, env={"COLUMNS": None},
         stdout=("x " * 20 + "\n") * 2),
    case(["cols", "-c", "0"], stdin=FIVE, stderr="cols: strtonum 0: too small\n", status=1),
    case(["cols", "-x"], stdin=FIVE, stderr=USAGE, status=1),
    case(["cols", "-c", "9", "a", "missing", "b"], files={"a": "1\n2\n", "b": "3\n"},
         stdout="1 2 3 \n", stderr="cols: fopen missing: No such file or directory\n", status=1),
    case(["cols"], stdin=FIVE, stdout_file="/dev/full",
         stderr="cols: ferror <stdout>: No space left on device\n", status=1),
    case(["cols", "d"], files={"d": {"dir": True}}, stderr="cols: ferror d: Is a directory\n",
         status=1),
]
