#!/usr/bin/env bash
# Streaming upload: `kelvo drives mount-upload` of a 16 MiB image (the most the device keeps)
# beside `curl -T` posting the same file to the same server; then the peak memory of each.
# The server is nginx on loopback by default: it takes a body as fast as the kernel hands it
# over, so what is left to compare is the two clients. SERVER=device measures against the test
# device instead (it digests every body, so it is the slower side of that pair).
# Usage: [RUNS=n] [SERVER=nginx|device] bench/upload.sh [path/to/kelvo] [MiB]
#   (target: 0.9 of curl's time for 16 MiB; memory flat in the size)
set -euo pipefail
kelvo=${1:-build/kelvo}
mib=${2:-16}
server=${SERVER:-nginx}
out=$(mktemp -d)
export HOME=$out
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$out"' EXIT

if [ "$server" = nginx ]; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$out/nginx"
  # nginx answers with the device's empty error list and reads the body to its end, throwing
  # it away: both clients send every byte before they take the answer.
  cat >"$out/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $out/nginx/nginx.pid;
error_log $out/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $out/nginx/body;
  server {
    listen 127.0.0.1:$port;
    client_max_body_size 0;
    location /v1/ {
      default_type application/json;
      return 200 '{"errors":[]}';
    }
  }
}
CONF
  nginx -p "$out/nginx" -c "$out/nginx/nginx.conf" &
  pids+=($!)
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/v1/version" && break
    sleep 0.1
  done
else
  serve=$(dirname "$kelvo")/kelvo_testdevice_serve
  coproc device { exec "$serve" --digest 2>"$out/requests"; }
  pids+=("$device_PID")
  read -r port <&"${device[0]}"
fi

head -c $((mib * 1024 * 1024)) /dev/urandom >"$out/big.d64"
head -c $((1024 * 1024)) /dev/urandom >"$out/small.d64"
url="http://127.0.0.1:$port/v1/drives/a:mount?type=d64"
# kelvo sends a body of known size with its length, and so does curl -T here. "Expect:" stops
# curl from waiting a second for a "100 Continue" the device never sends.
curl_cmd="curl -s -o /dev/null -X POST -H Content-Type:application/octet-stream -H Expect:"
kelvo_cmd="$kelvo --host 127.0.0.1 --port $port drives mount-upload 8"
$kelvo_cmd "$out/small.d64" >/dev/null  # the server must take it, or nothing here counts

hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$out/upload.json" \
  "$curl_cmd -T $out/big.d64 $url" "$kelvo_cmd $out/big.d64" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
kelvo_small=$(peak $kelvo_cmd "$out/small.d64")
kelvo_big=$(peak $kelvo_cmd "$out/big.d64")
curl_big=$(peak $curl_cmd -T "$out/big.d64" "$url")

python3 - "$out/upload.json" "$mib" "$kelvo_small" "$kelvo_big" "$curl_big" "$server" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
mib = int(sys.argv[2])
curl, kelvo = r[0]["mean"], r[1]["mean"]
# The ratio's spread from the two relative standard deviations: the machine may be shared.
spread = kelvo / curl * ((r[0]["stddev"] / curl) ** 2 + (r[1]["stddev"] / kelvo) ** 2) ** 0.5
print(f"upload {mib} MiB ({sys.argv[6]}): curl {curl:.3f} s ({mib/curl:.0f} MiB/s), kelvo "
      f"{kelvo:.3f} s ({mib/kelvo:.0f} MiB/s), ratio {kelvo/curl:.2f} ± {spread:.2f}")
print(f"peak memory: kelvo {int(sys.argv[3])/1024:.1f} MiB for 1 MiB, "
      f"{int(sys.argv[4])/1024:.1f} MiB for {mib} MiB; curl {int(sys.argv[5])/1024:.1f} MiB")
PY
