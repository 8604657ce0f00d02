#!/bin/sh
# cmake --install into a DESTDIR gives a bin/ whose links reach their utilities.
set -eu
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
bin=$dest/usr/bin
test -x "$bin/korel-box"
test -L "$bin/true" && test "$(readlink "$bin/true")" = korel-box
"$bin/true" && ! "$bin/false"
test "$("$bin/basename" /a/b/c)" = c
test "$("$bin/dirname" /a/b/c)" = /a/b
if [ -e "$build/box/korel-box-static" ]; then test -x "$bin/korel-box-static"; fi
# Every name the box lists has its link.
for name in $("$bin/korel-box"); do
  test -L "$bin/$name" || { echo "missing link $name" >&2; exit 1; }
done
echo "install ok"
