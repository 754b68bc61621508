#!/usr/bin/env bash
# Runs every benchmark against the build in $1 (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for b in bench/startup.sh bench/about.sh bench/upload.sh bench/read_mem.sh bench/fs_transfer.sh \
  bench/fs_tree.sh bench/settings.sh; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" "$build/kelvo"
done
