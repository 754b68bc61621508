#!/usr/bin/env bash
# Runs the Windows build under wine: its unit tests, then a smoke suite of kelvo.exe beside the
# Linux kelvo, against the recording test device and a real FTP server (pyftpdlib) on loopback.
# Needs no display; wine gets a fresh prefix in a temporary folder, removed afterwards.
# Binding the FTP server to port 21 needs root (CI runs as root).
#
# Usage: scripts/windows_test.sh [LINUX_BUILD] [WINDOWS_BUILD]   (defaults: build build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build=${1:-build}
windows_build=${2:-build-windows}
linux_kelvo=$linux_build/kelvo
device_serve=$linux_build/kelvo_testdevice_serve
exe=$(realpath "$windows_build/kelvo.exe")
for f in "$linux_kelvo" "$device_serve" "$exe"; do
  [ -x "$f" ] || { echo "missing $f: build with 'make build windows' first" >&2; exit 1; }
done

# The FTP server gets an address of its own, away from anything else on port 21.
ftp_host=127.0.0.77

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-wine.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko installers on first start: kelvo needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

seconds() { date +%s%N; }
elapsed() {
  local tenths=$((($(date +%s%N) - $1) / 100000000))
  echo "$((tenths / 10)).$((tenths % 10))"
}

start=$(seconds)
# One server for every wine process below, instead of one start each. The services that the
# first start leaves running get no file of ours: a pipe they held open would never end.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 </dev/null
wineboot -i >/dev/null 2>&1 </dev/null || true
echo "wine prefix ready in $(elapsed "$start") s"

start=$(seconds)
ctest --test-dir "$windows_build" --output-on-failure
echo "Windows unit tests under wine: $(elapsed "$start") s"

# The Windows name of a Linux path: wine maps / to drive Z:.
winpath() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() {
  failed=$((failed + 1))
  echo "FAIL $1"
  shift
  [ $# -eq 0 ] || printf '  %s\n' "$@"
}

# Runs a program with stdout and stderr to files; sets $status.
run() {
  local name=$1
  shift
  set +e
  "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  status=$?
  set -e
}

# Byte-for-byte comparison of the two programs' stdout, stderr and status for one command line.
same_as_linux() {
  local label=$1
  shift
  run linux env HOME="$work/empty-home" "$linux_kelvo" "$@"
  local linux_status=$status
  run win wine "$exe" "$@"
  if [ "$status" -ne "$linux_status" ]; then
    fail "$label" "status $status, Linux $linux_status" "$(cat "$work/win.err")"
  elif ! cmp -s "$work/linux.out" "$work/win.out"; then
    fail "$label" "stdout differs:" "$(diff <(od -c "$work/linux.out") <(od -c "$work/win.out") | head -20)"
  elif ! cmp -s "$work/linux.err" "$work/win.err"; then
    fail "$label" "stderr differs:" "$(diff <(od -c "$work/linux.err") <(od -c "$work/win.err") | head -20)"
  else
    pass "$label"
  fi
}

start=$(seconds)
# The prefix's own profile is fresh and empty: neither program finds a settings file.
mkdir -p "$work/empty-home"

# Parser, help screens and errors: no settings file, no device.
same_as_linux "--help to a pipe" --help
same_as_linux "help of a command" drives mount --help
same_as_linux "standard help with --no-color" --no-color fs --help
same_as_linux "unknown command" drve
same_as_linux "wrong argument count" drives mount 8

run win wine "$exe" version
linux_head=$(HOME=$work/empty-home "$linux_kelvo" version | head -n 2)
if [ "$status" -eq 0 ] && [ "$(head -n 2 "$work/win.out")" = "$linux_head" ] &&
   grep -qE '^  built:  [0-9]{4}-[0-9]{2}-[0-9]{2}T' "$work/win.out"; then
  pass "version"
else
  fail "version" "status $status" "$(cat "$work/win.out" "$work/win.err")"
fi

# wine puts its own USERPROFILE, HOMEDRIVE and HOMEPATH over the Unix ones, so a profile of our
# own is set by cmd.exe, which then starts kelvo.exe: kelvo_in_cmd "set X=1&& " ARGS...
kelvo_in_cmd() {
  local sets=$1
  shift
  wine cmd /c "$sets$(winpath "$exe") $*"
}

# The console: run from a terminal, wine gives the program a console. Started through cmd.exe,
# the console is shared, so the program runs, and its symbols arrive as UTF-8.
profile=$(winpath "$work/home")
config_path="$profile\\.config\\kelvo\\config.toml"
mkdir -p "$work/home"
# The raw bytes that reach a terminal, and what it shows of them: wine's console draws a blank
# as a cursor move and adds escapes of its own around characters.
# CI (and NO_COLOR, CLICOLOR) would turn colours off there, so they go.
console_raw() {
  env -u CI -u NO_COLOR -u CLICOLOR -u CLICOLOR_FORCE LC_ALL=C.UTF-8 script -qec "$1" /dev/null
}
shown() { sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r'; }
console_out=$(console_raw "wine cmd /c 'set USERPROFILE=$profile&& $(winpath "$exe") config init'")
if [[ $(shown <<<"$console_out") == *"✓ Configuration file created"* ]] &&
   [ -f "$work/home/.config/kelvo/config.toml" ]; then
  pass "config init on a console: UTF-8 symbols"
else
  fail "config init on a console: UTF-8 symbols" "$(shown <<<"$console_out")"
fi
if [[ $console_out == *$'\e[1;92m✓\e[0m'* ]]; then
  pass "config init on a console: colours"
else
  fail "config init on a console: colours" "$(od -c <<<"$console_out" | head -5)"
fi
mkdir -p "$work/home2"
console_out=$(console_raw "NO_COLOR=1 wine cmd /c 'set USERPROFILE=$(winpath "$work/home2")&& $(winpath "$exe") config init'")
if [[ $(shown <<<"$console_out") == *"✓ Configuration file created"* ]] &&
   ! grep -qE $'\e\\[(1;)?9[0-7]m' <<<"$console_out"; then
  pass "NO_COLOR on a console"
else
  fail "NO_COLOR on a console" "$(od -c <<<"$console_out" | head -5)"
fi
# Alone on its console, as when started from the file explorer, it explains itself instead.
console_out=$(console_raw "wine $(printf %q "$exe") version; echo status=\$?" | shown)
if [[ $console_out == *"This is a command line tool."*"You need to open cmd.exe and run it from there."*"status=1"* ]]; then
  pass "notice when the console is the program's own"
else
  fail "notice when the console is the program's own" "$console_out"
fi

mkdir -p "$work/linux-home"
HOME=$work/linux-home "$linux_kelvo" config init >/dev/null
if cmp -s "$work/home/.config/kelvo/config.toml" "$work/linux-home/.config/kelvo/config.toml"; then
  pass "config file as on Linux"
else
  fail "config file as on Linux" "$(od -c "$work/home/.config/kelvo/config.toml" | head -5)"
fi
run win kelvo_in_cmd "set USERPROFILE=$profile&& " config init
expected="✗ Error: Failed to create config file
  - config file already exists at: $config_path (to start afresh, remove or rename it, then run config init again)"
if [ "$status" -eq 1 ] && [ "$(cat "$work/win.err")" = "$expected" ]; then
  pass "config init refuses to overwrite"
else
  fail "config init refuses to overwrite" "status $status" "$(cat "$work/win.out" "$work/win.err")"
fi

printf 'host = "c64.local"\nport = 8064\n' >"$work/home/.config/kelvo/config.toml"
expected="Current Configuration:
  Host:        c64.local
  Port:        8064
  Verbose:     false
  Password:    not set
  Config File: $config_path"
run win kelvo_in_cmd "set USERPROFILE=$profile&& " config show
if [ "$status" -eq 0 ] && [ "$(cat "$work/win.out")" = "$expected" ]; then
  pass "config show from USERPROFILE"
else
  fail "config show from USERPROFILE" "status $status" "$(cat "$work/win.out" "$work/win.err")"
fi
run win kelvo_in_cmd "set USERPROFILE=&& set HOMEDRIVE=Z:&& set HOMEPATH=${profile#Z:}&& " config show
if [ "$status" -eq 0 ] && [ "$(cat "$work/win.out")" = "$expected" ]; then
  pass "config show from HOMEDRIVE and HOMEPATH"
else
  fail "config show from HOMEDRIVE and HOMEPATH" "status $status" "$(cat "$work/win.out" "$work/win.err")"
fi

# about and an upload against the recording test device; both programs must send the same.
mkfifo "$work/device.port"
"$device_serve" --reply '{"errors":[],"version":"0.1"}' >"$work/device.port" 2>"$work/device.log" &
device_pid=$!
pids+=("$device_pid")
read -r port <"$work/device.port"
head -c 3000 /dev/urandom >"$work/tune.sid"
cp "$work/tune.sid" "$work/home/tune.sid"
same_as_linux "about" --host 127.0.0.1 --port "$port" about
run linux env HOME="$work/empty-home" "$linux_kelvo" --host 127.0.0.1 --port "$port" \
  runners sidplay-upload "$work/tune.sid"
linux_upload=$(cat "$work/linux.out")
run win wine "$exe" --host 127.0.0.1 --port "$port" runners sidplay-upload "$profile\\tune.sid"
if [ "$status" -eq 0 ] && [ "$(cat "$work/win.out")" = "$linux_upload" ]; then
  pass "upload from a Windows path"
else
  fail "upload from a Windows path" "status $status" "$(cat "$work/win.out" "$work/win.err")"
fi
kill -TERM "$device_pid"
wait "$device_pid" || true
mapfile -t requests <"$work/device.log"
if [ ${#requests[@]} -eq 4 ] && [ "${requests[0]}" = "${requests[1]}" ] &&
   [ "${requests[2]}" = "${requests[3]}" ] && [[ ${requests[2]} == "POST /v1/runners:sidplay 3000 "* ]]; then
  pass "device received the same requests"
else
  fail "device received the same requests" "${requests[@]}"
fi

# A download from a real FTP server, twice into the same file: the second replaces the first.
mkdir -p "$work/ftp/games" "$work/downloads"
head -c 70000 /dev/urandom >"$work/ftp/games/demo.prg"
/usr/bin/python3 -m pyftpdlib -i "$ftp_host" -p 21 -d "$work/ftp" >"$work/ftp.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/$ftp_host/21") 2>/dev/null && break
  sleep 0.1
done
(exec 3<>"/dev/tcp/$ftp_host/21") 2>/dev/null || { cat "$work/ftp.log"; exit 1; }
echo old >"$work/downloads/demo.prg"
ok=1
for attempt in 1 2; do
  run win wine "$exe" --host "$ftp_host" fs download /games/demo.prg "$(winpath "$work/downloads/demo.prg")"
  if [ "$status" -ne 0 ] || ! cmp -s "$work/ftp/games/demo.prg" "$work/downloads/demo.prg"; then
    ok=0
    fail "FTP download, run $attempt" "status $status" "$(cat "$work/win.out" "$work/win.err")"
  fi
done
leftovers=$(find "$work/downloads" -type f ! -name demo.prg)
if [ $ok -eq 1 ] && [ -z "$leftovers" ]; then
  pass "FTP download over an existing file"
elif [ -n "$leftovers" ]; then
  fail "FTP download left files behind" "$leftovers"
fi

# The simulated device built for Windows serves the Linux kelvo.
if [ -x "$windows_build/kelvo-sim.exe" ]; then
  # Made here: the background job may open it only after the first look below.
  : >"$work/sim.out"
  wine "$(realpath "$windows_build/kelvo-sim.exe")" --http-port 0 --ftp-port 0 \
    >"$work/sim.out" 2>&1 </dev/null &
  pids+=($!)
  sim_port=
  for _ in $(seq 300); do
    sim_port=$(sed -n 's|^  REST: *http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/sim.out")
    [ -n "$sim_port" ] && break
    sleep 0.1
  done
  run linux env HOME="$work/empty-home" "$linux_kelvo" --host 127.0.0.1 --port "${sim_port:-1}" about
  if [ "$status" -eq 0 ] && grep -q "API version" "$work/linux.out"; then
    pass "kelvo-sim.exe answers"
  else
    fail "kelvo-sim.exe answers" "$(cat "$work/sim.out" "$work/linux.out" "$work/linux.err")"
  fi
fi

# The zip of make windows-zip: the build's two programs, the completion script kelvo.exe
# prints, a read-me naming the version, all in one folder; the kelvo.exe unpacked from it runs.
version=$(HOME=$work/empty-home "$linux_kelvo" version | sed -n '1s/^kelvo version //p')
zip_name=kelvo-$version-windows-x86_64
zip=$windows_build/$zip_name.zip
if [ ! -f "$zip" ]; then
  fail "zip" "missing $zip: make windows-zip"
else
  entries=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
  expected=$(printf "$zip_name/%s\n" "" README.txt kelvo-completion.ps1 kelvo-sim.exe kelvo.exe)
  python3 -m zipfile -e "$zip" "$work/zip"
  unpacked=$work/zip/$zip_name
  run win wine "$unpacked/kelvo.exe" completion powershell
  if [ "$entries" != "$expected" ]; then
    fail "zip: entries" "$entries"
  elif ! cmp -s "$unpacked/kelvo.exe" "$exe" ||
       ! cmp -s "$unpacked/kelvo-sim.exe" "$windows_build/kelvo-sim.exe"; then
    fail "zip: programs differ from the build's"
  elif [ "$status" -ne 0 ] || ! cmp -s "$work/win.out" "$unpacked/kelvo-completion.ps1"; then
    fail "zip: completion script differs from kelvo.exe completion powershell" "status $status"
  elif ! head -n 1 "$unpacked/README.txt" | grep -q "^kelvo $version for Windows"; then
    fail "zip: read-me" "$(head -n 1 "$unpacked/README.txt")"
  else
    pass "zip"
  fi
  run win wine "$unpacked/kelvo.exe" version
  if [ "$status" -eq 0 ] && [ "$(head -n 1 "$work/win.out")" = "kelvo version $version" ]; then
    pass "kelvo.exe from the zip runs"
  else
    fail "kelvo.exe from the zip runs" "status $status" "$(cat "$work/win.out" "$work/win.err")"
  fi
fi

echo "Windows smoke suite under wine: $(elapsed "$start") s"
echo "windows-smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
