#!/bin/sh
# cmake --install into a DESTDIR gives lumo and its compiled terminal description.
set -eu
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
test -x "$dest/usr/bin/lumo"
test -f "$dest/usr/share/terminfo/l/lumo-256color"
TERMINFO=$dest/usr/share/terminfo infocmp lumo-256color | grep -q '^lumo-256color|'
echo "install ok"
