#!/usr/bin/env bash
# Whole folders: `kelvo fs upload -r` of 1,000 small files (1-20 KB, in 10 folders) beside
# 1,000 separate `kelvo fs upload` calls and beside curl --ftp-create-dirs -T in a loop, against
# the same vsftpd on loopback; then the peak memory of the recursive upload of 100 and of 1,000
# files.
# Usage (as root: vsftpd serves port 21 of 127.0.0.10; RUNS sets the runs of each, default 3):
#   bench/fs_tree.sh [path/to/kelvo] [files]
#   (target: at most half the time of the separate calls; memory flat in the number of files)
set -euo pipefail
kelvo=$(realpath "${1:-build/kelvo}")
files=${2:-1000}
addr=127.0.0.10
source "$(dirname "$0")/vsftpd.sh"
start_vsftpd "$addr"

# A tree of `n` files of 1-20 KB in 10 folders, the same sizes every run.
make_tree() {
  local dir=$1 n=$2
  python3 - "$dir" "$n" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(64)
for i in range(n):
    folder = os.path.join(root, f"d{i % 10}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:04}.prg"), "wb") as f:
        f.write(os.urandom(rng.randint(1024, 20 * 1024)))
PY
}
make_tree "$out/tree" "$files"
make_tree "$out/tree100" 100
k="$kelvo --host $addr"

# What arrives must be what was sent.
$k fs upload -r "$out/tree" /USB0/check >/dev/null
diff -r "$out/tree" "$root/USB0/check"

# One command line per file, as a user without -r would do it.
cat >"$out/separate.sh" <<SH
#!/bin/sh
cd "$out/tree"
for f in d*/*.prg; do $k fs upload "\$f" "/USB0/sep/\$f" >/dev/null || exit 1; done
SH
cat >"$out/curl.sh" <<SH
#!/bin/sh
cd "$out/tree"
for f in d*/*.prg; do curl -s --ftp-create-dirs -T "\$f" "ftp://$addr/USB0/curl/\$f" || exit 1; done
SH
chmod +x "$out/separate.sh" "$out/curl.sh"

hyperfine -N --warmup 1 --runs "${RUNS:-3}" --export-json "$out/tree.json" \
  "$k fs upload -r $out/tree /USB0/rec" \
  "$out/separate.sh" \
  "$out/curl.sh" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
m100=$(peak $k fs upload -r "$out/tree100" /USB0/m100)
mall=$(peak $k fs upload -r "$out/tree" /USB0/mall)

python3 - "$out/tree.json" "$files" "$m100" "$mall" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
n = int(sys.argv[2])
rec, sep, curl = r
def t(x): return f"{x['mean']:.2f} s ± {x['stddev']:.2f}"
print(f"{n} files: kelvo fs upload -r {t(rec)}; {n} separate fs upload {t(sep)}; "
      f"curl --ftp-create-dirs loop {t(curl)}")
print(f"ratio -r / separate: {rec['mean']/sep['mean']:.3f} "
      f"(range {rec['min']/sep['max']:.3f}-{rec['max']/sep['min']:.3f}); "
      f"-r / curl loop: {rec['mean']/curl['mean']:.3f}")
print(f"peak memory of fs upload -r: {int(sys.argv[3])/1024:.1f} MiB (100 files), "
      f"{int(sys.argv[4])/1024:.1f} MiB ({n} files)")
PY
