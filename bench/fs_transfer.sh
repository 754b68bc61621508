#!/usr/bin/env bash
# FTP transfers: `kelvo fs upload` and `kelvo fs download` of a 256 MiB file beside curl doing
# the same against the same vsftpd on loopback; then the peak memory of each.
# Usage (as root: vsftpd serves port 21 of 127.0.0.9; RUNS sets the rounds, default 20; the
# files are on disk unless TMPDIR names a tmpfs such as /dev/shm):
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

# Each pair is timed in rounds (bench/rounds.py): a drift of the machine's speed falls on both.
# ftp_bare is about the least a client can do to store a file (bench/ftp_bare.c): what the
# server leaves for any client.
cc -O2 -o "$out/ftp_bare" "$(dirname "$0")/ftp_bare.c"
"$out/ftp_bare" "$addr" "$out/small.bin" /USB0/bare.bin
cmp "$out/small.bin" "$root/USB0/bare.bin"
rounds="$(dirname "$0")/rounds.py --runs ${RUNS:-20}"
echo "fs upload $mib MiB:"
$rounds "curl=curl -s -T $out/big.bin ftp://$addr/USB0/curl.bin" \
  "kelvo=$k fs upload $out/big.bin /USB0/kelvo.bin" \
  "bare=$out/ftp_bare $addr $out/big.bin /USB0/bare.bin"
echo "fs download $mib MiB:"
$rounds "curl=curl -s -o $out/curl-down.bin ftp://$addr/USB0/big.bin" \
  "kelvo=$k fs download /USB0/big.bin $out/kelvo-down.bin"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
$k fs upload "$out/small.bin" /USB0/small.bin >/dev/null
up_small=$(peak $k fs upload "$out/small.bin" /USB0/small.bin)
up_big=$(peak $k fs upload "$out/big.bin" /USB0/kelvo.bin)
down_small=$(peak $k fs download /USB0/small.bin "$out/s.bin")
down_big=$(peak $k fs download /USB0/big.bin "$out/b.bin")
curl_up=$(peak curl -s -T "$out/big.bin" "ftp://$addr/USB0/curl.bin")
curl_down=$(peak curl -s -o "$out/c.bin" "ftp://$addr/USB0/big.bin")

python3 - "$mib" "$up_small" "$up_big" "$down_small" "$down_big" "$curl_up" "$curl_down" <<'PY'
import sys
mib = int(sys.argv[1])
m = [int(x) / 1024 for x in sys.argv[2:]]
print(f"peak memory: upload kelvo {m[0]:.1f} MiB (1 MiB) / {m[1]:.1f} MiB ({mib} MiB), curl "
      f"{m[4]:.1f} MiB; download kelvo {m[2]:.1f} MiB (1 MiB) / {m[3]:.1f} MiB ({mib} MiB), "
      f"curl {m[5]:.1f} MiB")
PY
