#!/bin/sh
# cmake --install puts glibc-enter in bin/ set-user-ID, owned by root when root installs,
# and it needs no library but the C library.
#   install-test.sh BUILD_DIR SANITIZED
set -eu
build=$1
sanitized=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr --component wrapper >/dev/null
bin=$dest/usr/bin/glibc-enter
mode=$(stat -c %a "$bin")
[ "$mode" = 4755 ] || { echo "mode $mode, wanted 4755" >&2; exit 1; }
if [ "$(id -u)" = 0 ]; then
  owner=$(stat -c %u "$bin")
  [ "$owner" = 0 ] || { echo "owner $owner, wanted root" >&2; exit 1; }
fi
if [ "$sanitized" = 0 ]; then
  needed=$(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || { echo "links with: $needed" >&2; exit 1; }
fi
echo "install ok"
