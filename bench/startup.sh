#!/usr/bin/env bash
# Start-up cost of a command that only prints: `kelvo version` against /bin/echo.
# Usage: bench/startup.sh [path/to/kelvo]   (target: kelvo within 2x /bin/echo)
set -euo pipefail
kelvo=${1:-build/kelvo}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export HOME=$out   # no configuration file: the cost of the settings search only

hyperfine -N --warmup 50 --runs 1000 --export-json "$out/startup.json" \
  "/bin/echo kelvo version" "$kelvo version" >/dev/null
python3 - "$out/startup.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
echo = next(v for k, v in r.items() if k.startswith("/bin/echo"))
kelvo = next(v for k, v in r.items() if not k.startswith("/bin/echo"))
ratio = kelvo["mean"] / echo["mean"]
print(f"startup: /bin/echo {echo['mean']*1e3:.3f} ms, kelvo version {kelvo['mean']*1e3:.3f} ms, "
      f"ratio {ratio:.2f} (target < 2.00)")
PY
echo "shared libraries of kelvo:"
ldd "$kelvo" | sed 's/^/  /'
