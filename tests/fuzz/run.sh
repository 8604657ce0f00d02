#!/bin/sh
# Run every built fuzz target for a few seconds; any crash or report fails.
#   sh tests/fuzz/run.sh BUILD_DIR SECONDS
set -eu
build=$1
seconds=${2:-5}
dir=$(cd "$(dirname "$0")" && pwd)
status=0
for target in "$build"/tests/fuzz/fuzz-*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [ -d "$dir/corpus/${name#fuzz-}" ] && cp -r "$dir/corpus/${name#fuzz-}/." "$corpus/"
  if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" >"$corpus.log" 2>&1; then
    echo "fuzz $name: clean for ${seconds}s"
  else
    echo "fuzz $name: FAILED"; tail -40 "$corpus.log"; status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
