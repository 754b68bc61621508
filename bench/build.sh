#!/usr/bin/env bash
# What a fresh clone costs to build, without ccache: the two programs (what `make demo` builds)
# and then everything `make test` builds, in the same folder, as wall and CPU seconds.
# Usage: bench/build.sh [extra cmake arguments]   (targets: demo 4 min, test 8 min on 2 cores)
# The packages must be installed already (scripts/deps.sh test). Not part of `make bench`: it
# takes minutes and wants the machine to itself.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$source_dir" "$work/src"

timed() {
  local what=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >"$work/log" 2>&1 || {
    cat "$work/log"
    exit 1
  }
  read -r wall user sys <"$work/time"
  printf '%-28s %7.1f s wall, %7.1f s CPU\n' "$what" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
}

cd "$work/src"
timed "configure" cmake -S . -B build -G Ninja -DKELVO_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DKELVO_CCACHE=OFF "$@"
timed "kelvo and kelvo-sim" cmake --build build --target kelvo kelvo-sim
timed "the rest of make test" cmake --build build
echo "(demo = configure + the programs; test = all three lines)"
