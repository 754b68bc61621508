#!/usr/bin/env bash
# Checks each manual page the build wrote with mandoc's lint (a warning or worse fails; its
# style notes are shown) and with man's own formatter, warnings on (any warning fails).
# Usage: tests/install/man_lint.sh <folder of NAME.1 pages>
set -euo pipefail
dir=$1
shopt -s nullglob
pages=("$dir"/*.1)
[ ${#pages[@]} -gt 0 ] || { echo "FAIL no pages in $dir" >&2; exit 1; }
failed=0
for page in "${pages[@]}"; do
  name=$(basename "$page")
  if ! lint=$(mandoc -T lint -W warning "$page" 2>&1); then
    echo "FAIL mandoc: $name"
    echo "$lint"
    failed=1
  fi
  mandoc -T lint -W style "$page" 2>&1 | sed 's/^/  note: /' || true
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL man --warnings: $name"
    echo "$warnings"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "${#pages[@]} pages checked"
exit "$failed"
