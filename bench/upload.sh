#!/usr/bin/env bash
# Streaming upload: `kelvo drives mount-upload` of a 16 MiB image (the most the device keeps)
# beside `curl -T` posting the same file, chunked, to the same server; then the peak memory of each.
# Usage: [RUNS=n] bench/upload.sh [path/to/kelvo] [MiB]   (target: 0.9 of curl's time for 16 MiB;
# memory flat in the size)
set -euo pipefail
kelvo=${1:-build/kelvo}
mib=${2:-16}
serve=$(dirname "$kelvo")/kelvo_testdevice_serve
out=$(mktemp -d)
export HOME=$out

# The device only counts and digests bodies, so its own memory and speed stay out of the way.
coproc device { exec "$serve" --digest 2>"$out/requests"; }
trap 'kill "$device_PID" 2>/dev/null; rm -rf "$out"' EXIT
read -r port <&"${device[0]}"

head -c $((mib * 1024 * 1024)) /dev/urandom >"$out/big.d64"
head -c $((1024 * 1024)) /dev/urandom >"$out/small.d64"
url="http://127.0.0.1:$port/v1/drives/a:mount?type=d64"
# "Expect:" stops curl from waiting a second for a "100 Continue" the device never sends.
curl_cmd="curl -s -o /dev/null -X POST -H Content-Type:application/octet-stream -H Transfer-Encoding:chunked -H Expect:"
kelvo_cmd="$kelvo --host 127.0.0.1 --port $port drives mount-upload 8"

hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$out/upload.json" \
  "$curl_cmd -T $out/big.d64 $url" "$kelvo_cmd $out/big.d64" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
kelvo_small=$(peak $kelvo_cmd "$out/small.d64")
kelvo_big=$(peak $kelvo_cmd "$out/big.d64")
curl_big=$(peak $curl_cmd -T "$out/big.d64" "$url")

python3 - "$out/upload.json" "$mib" "$kelvo_small" "$kelvo_big" "$curl_big" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
mib = int(sys.argv[2])
curl, kelvo = r[0]["mean"], r[1]["mean"]
# The ratio's spread from the two relative standard deviations: the machine may be shared.
spread = kelvo / curl * ((r[0]["stddev"] / curl) ** 2 + (r[1]["stddev"] / kelvo) ** 2) ** 0.5
print(f"upload {mib} MiB: curl {curl:.3f} s ({mib/curl:.0f} MiB/s), kelvo {kelvo:.3f} s "
      f"({mib/kelvo:.0f} MiB/s), ratio {kelvo/curl:.2f} ± {spread:.2f}")
print(f"peak memory: kelvo {int(sys.argv[3])/1024:.1f} MiB for 1 MiB, "
      f"{int(sys.argv[4])/1024:.1f} MiB for {mib} MiB; curl {int(sys.argv[5])/1024:.1f} MiB")
PY
