#!/usr/bin/env bash
# `settings export`, `import` and `diff` of 2,000 items against kelvo-sim serving a table of
# 20 categories of 100 items (enums, numbers and text) through --settings.
# Usage: bench/settings.sh [path/to/kelvo]   (target: a few seconds each; kelvo-sim next to kelvo)
# Import sends every item twice over (the file changes all 2,000, then the export puts them
# back), so each run carries 2,000 items in JSON batches within the device's limits.
set -euo pipefail
kelvo=${1:-build/kelvo}
sim=$(dirname "$kelvo")/kelvo-sim
out=$(mktemp -d)
export HOME=$out

python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
choices = ["Off", "Low", "Medium", "High"]
categories, changed = [], []
for c in range(20):
    items, lines = [], [f'["Bench Category {c:02}"]']
    for i in range(100):
        name, kind = f"Item {i:03}", ("enum", "value", "string")[i % 3]
        if kind == "enum":
            items.append({"name": name, "type": kind, "values": choices, "min": 0, "max": 3,
                          "default_index": 0, "format": "%s"})
            lines.append(f'"{name}" = "{choices[(i + c) % 3 + 1]}"')
        elif kind == "value":
            items.append({"name": name, "type": kind, "min": 0, "max": 1000, "default": 0,
                          "format": "%d"})
            lines.append(f'"{name}" = {i + c + 1}')
        else:
            items.append({"name": name, "type": kind, "min": 0, "max": 31, "default": "text"})
            lines.append(f'"{name}" = "changed {c} {i}"')
    categories.append({"name": f"Bench Category {c:02}", "items": items})
    changed += lines + [""]
json.dump({"categories": categories}, open(f"{out}/table.json", "w"))
open(f"{out}/changed.toml", "w").write("\n".join(changed))
PY

coproc device { exec "$sim" --http-port 0 --ftp-port 0 --settings "$out/table.json" 2>&1; }
trap 'kill "$device_PID" 2>/dev/null; rm -rf "$out"' EXIT
port=
while read -r line <&"${device[0]}"; do
  if [[ $line =~ REST:.*:([0-9]+)$ ]]; then port=${BASH_REMATCH[1]}; break; fi
done
[ -n "$port" ] || { echo "kelvo-sim did not start" >&2; exit 1; }
export KELVO_HOST=127.0.0.1 KELVO_PORT=$port

# Seconds of wall time a command takes, its output discarded.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  python3 -c "print(f'{$end - $start:.3f}')"
}

export_s=$(seconds "$kelvo" settings export "$out/base.toml")
items=$(grep -c ' = ' "$out/base.toml")
[ "$items" -eq 2000 ] || { echo "export wrote $items items" >&2; exit 1; }
import_s=$(seconds "$kelvo" settings import "$out/changed.toml")
diff_status=0
diff_s=$(seconds "$kelvo" settings diff "$out/base.toml") || diff_status=$?
back_s=$(seconds "$kelvo" settings import "$out/base.toml")
"$kelvo" settings diff "$out/base.toml" >/dev/null || { echo "import did not restore" >&2; exit 1; }
echo "settings, 2000 items in 20 categories: export ${export_s} s, import (2000 changed)" \
     "${import_s} s, diff (2000 differ) ${diff_s} s, import back ${back_s} s"
