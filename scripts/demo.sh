#!/usr/bin/env bash
# A short tour of kelvo against kelvo-sim, the simulated C64 Ultimate: the simulator starts
# on free ports with a fresh storage folder, kelvo is pointed at it through its KELVO_*
# settings in a throw-away HOME, and the simulator is stopped on every way out.
# Usage: scripts/demo.sh [path/to/kelvo [path/to/kelvo-sim]]
set -euo pipefail
kelvo=${1:-build/kelvo}
kelvo=$(cd "$(dirname "$kelvo")" && pwd)/$(basename "$kelvo")
sim=${2:-$(dirname "$kelvo")/kelvo-sim}
home=$(mktemp -d)
sim_pid=
stop() {
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
  rm -rf "$home"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export HOME=$home
cd "$home"

"$sim" --http-port 0 --ftp-port 0 >"$home/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q 'Stop it with Ctrl-C' "$home/sim.log" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q 'Stop it with Ctrl-C' "$home/sim.log"; then
  echo "kelvo-sim did not start:" >&2
  cat "$home/sim.log" >&2
  exit 1
fi
http_port=$(sed -n 's|.*REST: *http://[^ ]*:\([0-9]*\).*|\1|p' "$home/sim.log")
ftp_port=$(sed -n 's|.*FTP: *ftp://[^ ]*:\([0-9]*\).*|\1|p' "$home/sim.log")
export KELVO_HOST=127.0.0.1 KELVO_PORT=$http_port KELVO_FTP_PORT=$ftp_port
printf '\033[1m$ kelvo-sim --http-port 0 --ftp-port 0 &\033[0m\n'
sed '/Use it:/d' "$home/sim.log"

run() {
  local shown=() word
  for word in "$@"; do
    [[ $word == *' '* ]] && word="\"$word\""
    shown+=("$word")
  done
  printf '\n\033[1m$ kelvo %s\033[0m\n' "${shown[*]}"
  "$kelvo" "$@" || true
}
shell() {
  printf '\n\033[1m$ %s\033[0m\n' "$*"
  eval "$@" || true
}
# Writes bytes (printf escapes) into a file at a byte offset, leaving the rest as it is.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# Stores 10 PRINT "HELLO FROM KELVO" as the file HELLO in a freshly formatted D64, the way a
# drive does: its bytes (load address $0801 first) in track 17 sector 0, that sector marked
# used in the BAM (track 18 sector 0), a closed PRG in the first slot of the directory (18/1).
add_hello_program() {
  local disk=$1 track17=$(((16 * 21) * 256)) bam=$(((17 * 21) * 256)) dir=$(((17 * 21 + 1) * 256))
  poke "$disk" "$track17" '\x00\x1e\x01\x08\x1a\x08\x0a\x00\x99\x20\x22HELLO FROM KELVO\x22\x00\x00\x00'
  poke "$disk" $((bam + 4 * 17)) '\x14\xfe\xff\x1f'
  poke "$disk" $((dir + 2)) '\x82\x11\x00HELLO\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0'
  poke "$disk" $((dir + 30)) '\x01\x00'
}

run version
run info
run drives list
run files create-d64 /USB0/demo.d64 --name "KELVO DEMO"
run drives mount 8 /USB0/demo.d64
run drives list
# LDA #$01 : STA $D020 : RTS, loaded at $C000: sets the border to white when run.
shell "printf '\\x00\\xc0\\xa9\\x01\\x8d\\x20\\xd0\\x60' > border.prg"
run runners load-prg-upload border.prg
run machine read-mem c000 --length 6
shell "echo 'Hello from kelvo' > notes.txt"
run fs upload notes.txt /USB0/notes.txt
run fs ls /USB0
run fs download /USB0/notes.txt copy.txt
shell "cmp notes.txt copy.txt && echo 'copy.txt is identical to notes.txt'"
run fs download /USB0/demo.d64 hello.d64
shell "add_hello_program hello.d64"
run fs upload hello.d64 /USB0/hello.d64
run fs ls /USB0/hello.d64
run run /USB0/hello.d64
run machine screen --no-color
run --json machine read-mem d020 --length 2
run config show
run bogus
