#!/bin/sh
# cmake --install into a DESTDIR gives lumo and its compiled terminal
# description, placed in a directory the system's curses searches: under the
# prefix when curses looks there (/usr), else in the system's own directory
# (the default prefix /usr/local).
set -eu
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
searched=$(env -u TERMINFO -u TERMINFO_DIRS -u HOME infocmp -D)
for prefix in /usr /usr/local; do
    rm -rf "$dest"/*
    DESTDIR=$dest cmake --install "$build" --prefix $prefix >/dev/null
    test -x "$dest$prefix/bin/lumo"
    entry=$(cd "$dest" && find . -path '*/l/lumo-256color' | sed 's|^\.||')
    test "$(echo "$entry" | wc -l)" = 1 || { echo "prefix $prefix: entries: $entry"; exit 1; }
    dir=${entry%/l/lumo-256color}
    echo "$searched" | grep -qx "$dir" || { echo "prefix $prefix: $dir is not searched by curses"; exit 1; }
    if [ $prefix = /usr ]; then
        test "$dir" = /usr/share/terminfo
    fi
    TERMINFO=$dest$dir infocmp lumo-256color | grep -q '^lumo-256color|'
done
echo "install ok"
