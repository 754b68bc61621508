#!/usr/bin/env bash
# `machine read-mem` of 65536 bytes: what the hex dump (4096 lines) adds to one request.
# Usage: bench/read_mem.sh [path/to/kelvo]   (target: a few milliseconds over `machine reset`)
# The recording test device (kelvo_testdevice_serve, next to kelvo) answers every request with
# the same 65536 bytes, which are no JSON document and so pass as memory; `machine reset`
# receives them too, so the difference between the two is the formatting and printing alone.
set -euo pipefail
kelvo=${1:-build/kelvo}
serve=$(dirname "$kelvo")/kelvo_testdevice_serve
out=$(mktemp -d)
export HOME=$out

# Every byte value but 0, which a command-line argument cannot carry.
memory=$(python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 255 + 1 for i in range(65536)))')
coproc device { exec "$serve" --reply "$memory" 2>/dev/null; }
trap 'kill "$device_PID" 2>/dev/null; rm -rf "$out"' EXIT
read -r port <&"${device[0]}"
target=(--host 127.0.0.1 --port "$port")

lines=$("$kelvo" "${target[@]}" machine read-mem 0400 --length 65536 | wc -l)
[ "$lines" -eq 4098 ] || { echo "unexpected dump: $lines lines" >&2; exit 1; }

hyperfine -N --warmup 20 --runs 300 --export-json "$out/read_mem.json" \
  "$kelvo ${target[*]} machine reset" \
  "$kelvo ${target[*]} machine read-mem 0400 --length 65536" \
  "$kelvo ${target[*]} machine read-mem 0400 --length 65536 --json" >/dev/null
python3 - "$out/read_mem.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
# Wall time follows the load of the machine; CPU time (user + system) shows the work itself.
wall = [x["mean"] * 1e3 for x in r]
cpu = [(x["user"] + x["system"]) * 1e3 for x in r]
for name, i in (("dump", 1), ("JSON", 2)):
    print(f"read-mem 65536 bytes, {name}: wall {wall[i]:.2f} ms ({wall[i] - wall[0]:+.2f} ms over "
          f"machine reset), CPU {cpu[i]:.2f} ms ({cpu[i] - cpu[0]:+.2f} ms)")
PY
