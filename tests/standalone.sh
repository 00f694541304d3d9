#!/bin/sh
# Builds the one-file source of every deliverable (BUILD/single/<problem>/)
# alone in an empty folder, as a contestant would submit it, warning-free and
# with -DNDEBUG, then checks that every program that guards its input file
# with an assert, built that way, still stops at its guard.
#   standalone.sh BUILD [COMPILER]    at most $JOBS compilers at once (default 2)
set -eu
build=$1
CXX=${2:-g++}
export CXX
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=$(ls "$build"/single/*/*.cpp)
[ -n "$sources" ] || { echo "no one-file sources in $build/single"; exit 1; }
echo "$sources" |
  xargs -P "${JOBS:-2}" -I{} sh -c \
    'name=$(basename "$1" .cpp); mkdir "$2/$name.d"; cp "$1" "$2/$name.d/"
     cd "$2/$name.d" &&
     "$CXX" -std=c++17 -O2 -Wall -Wextra -Werror -DNDEBUG "$name.cpp" -o "$2/$name" ||
     { echo "standalone build failed: $1"; exit 255; }' _ {} "$work"

guarded=$(echo "$sources" | xargs grep -l 'assert(freopen("' || true)
[ -n "$guarded" ] || { echo "no one-file source in $build/single guards its input file"; exit 1; }
mkdir "$work/run"
cd "$work/run"
for source in $guarded; do
  name=$(basename "$source" .cpp)
  problem=$(basename "$(dirname "$source")")
  status=0
  "$work/$name" 2>"$work/stderr" </dev/null || status=$?
  if [ "$status" -eq 0 ] || ! grep -qF '`freopen("'"$problem"'.in", "r", stdin)'"'"' failed' "$work/stderr"; then
    echo "$name built with -DNDEBUG did not stop at its file guard (status $status):"
    cat "$work/stderr"
    exit 1
  fi
done
echo "$(echo "$sources" | wc -l) one-file sources build alone; $(echo "$guarded" | wc -l) file guards survive -DNDEBUG"
