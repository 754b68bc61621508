#!/usr/bin/env bash
# FTP transfers: `kelvo fs upload` and `kelvo fs download` of a 256 MiB file beside curl doing
# the same against the same vsftpd on loopback; then the peak memory of each.
# Usage (as root: vsftpd serves port 21 of 127.0.0.9):
#   bench/fs_transfer.sh [path/to/kelvo] [MiB]   (target: curl's speed; memory flat in the size)
set -euo pipefail
kelvo=${1:-build/kelvo}
mib=${2:-256}
addr=${FTP_ADDR:-127.0.0.9}  # another loopback address when that one is taken
source "$(dirname "$0")/vsftpd.sh"
start_vsftpd "$addr"

head -c $((mib * 1024 * 1024)) /dev/urandom >"$out/big.bin"
head -c $((1024 * 1024)) /dev/urandom >"$out/small.bin"
k="$kelvo --host $addr"

# Round trip first: what comes back must be what went up.
$k fs upload "$out/big.bin" /USB0/big.bin >/dev/null
$k fs download /USB0/big.bin "$out/back.bin" >/dev/null
cmp "$out/big.bin" "$out/back.bin"

hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$out/fs.json" \
  "curl -s -T $out/big.bin ftp://$addr/USB0/curl.bin" \
  "$k fs upload $out/big.bin /USB0/kelvo.bin" \
  "curl -s -o $out/curl-down.bin ftp://$addr/USB0/big.bin" \
  "$k fs download /USB0/big.bin $out/kelvo-down.bin" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
$k fs upload "$out/small.bin" /USB0/small.bin >/dev/null
up_small=$(peak $k fs upload "$out/small.bin" /USB0/small.bin)
up_big=$(peak $k fs upload "$out/big.bin" /USB0/kelvo.bin)
down_small=$(peak $k fs download /USB0/small.bin "$out/s.bin")
down_big=$(peak $k fs download /USB0/big.bin "$out/b.bin")
curl_up=$(peak curl -s -T "$out/big.bin" "ftp://$addr/USB0/curl.bin")
curl_down=$(peak curl -s -o "$out/c.bin" "ftp://$addr/USB0/big.bin")

python3 - "$out/fs.json" "$mib" "$up_small" "$up_big" "$down_small" "$down_big" "$curl_up" \
  "$curl_down" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
mib = int(sys.argv[2])
m = [int(x) / 1024 for x in sys.argv[3:]]
for name, c, k in (("upload", r[0], r[1]), ("download", r[2], r[3])):
    ratio = k["mean"] / c["mean"]
    # The ratio's spread from the two relative standard deviations: the machine may be shared.
    spread = ratio * ((c["stddev"] / c["mean"]) ** 2 + (k["stddev"] / k["mean"]) ** 2) ** 0.5
    print(f"fs {name} {mib} MiB: curl {c['mean']:.3f} s ({mib/c['mean']:.0f} MiB/s), kelvo "
          f"{k['mean']:.3f} s ({mib/k['mean']:.0f} MiB/s), ratio {ratio:.2f} ± {spread:.2f}")
print(f"peak memory: upload kelvo {m[0]:.1f} MiB (1 MiB) / {m[1]:.1f} MiB ({mib} MiB), curl "
      f"{m[4]:.1f} MiB; download kelvo {m[2]:.1f} MiB (1 MiB) / {m[3]:.1f} MiB ({mib} MiB), "
      f"curl {m[5]:.1f} MiB")
PY
