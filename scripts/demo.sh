#!/usr/bin/env bash
# A short tour of kelvo: the commands that need no device, run in a throw-away HOME.
set -euo pipefail
kelvo=${1:-build/kelvo}
kelvo=$(cd "$(dirname "$kelvo")" && pwd)/$(basename "$kelvo")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
cd "$home"

run() {
  printf '\n\033[1m$ kelvo %s\033[0m\n' "$*"
  "$kelvo" "$@" || true
}

run version
run --help
run config show
run config init
run config show --json
run --host 192.168.1.64 --port 8080 config show
run drives --help
run bogus
