#!/usr/bin/env bash
# Runs the fuzz targets built in BUILD_DIR, each for FUZZ_SECONDS (default 60), on a scratch
# copy of its seed corpus so that the checked-in corpora never grow. A crash, a hang, a leak
# or a memory blow-up prints the reproducer's path and makes the run fail.
# Usage: [FUZZ_JOBS=n] fuzz/run.sh BUILD_DIR [target...]   (targets by name: response, url, ...)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: fuzz/run.sh BUILD_DIR [target...]}
shift
seconds=${FUZZ_SECONDS:-60}
all=(response url ftp_reply listing config cli json_output device_text machine_args rest_request
     image_dir input_events typed_line ident_reply sim_ident device_edit typed_text
     machine_screen tree_listing settings_batch settings_table settings_file basic_text basic_list)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

# Longest input per target: well past what a real reply, listing, file or command line needs.
declare -A max_len=([response]=16384 [url]=2048 [ftp_reply]=8192 [listing]=8192 [config]=4096
                    [cli]=1024 [json_output]=4096 [device_text]=4096 [machine_args]=512
                    [rest_request]=8192 [image_dir]=16384 [input_events]=4096
                    [typed_line]=1024 [ident_reply]=2048 [sim_ident]=1500 [device_edit]=4096
                    [typed_text]=1024 [machine_screen]=8192 [tree_listing]=8192
                    [settings_batch]=33000 [settings_table]=16384 [settings_file]=8192
                    [basic_text]=8192 [basic_list]=8192)

artifacts=$(realpath -m "${FUZZ_ARTIFACTS:-$build/fuzz-artifacts}")
mkdir -p "$artifacts"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target; what it found goes to $scratch/$target.summary (and $target.failed on a
# finding), so that targets can run side by side and still report in order.
run_one() {
  local target=$1 binary=$build/fuzz/${1}_fuzz
  local corpus=$scratch/$target log=$scratch/$target.log summary=$scratch/$target.summary
  cp -r "fuzz/corpus/$target" "$corpus"
  # Targets that need files of their own make them under TMPDIR, inside the scratch folder.
  if TMPDIR=$scratch "$binary" "$corpus" -max_total_time="$seconds" \
       -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
    local runs done_line cov
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
    cov=$(sed -E -n 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/p' <<<"$done_line")
    echo "fuzz: $target: $runs runs in ${seconds}s, $cov" >"$summary"
  else
    touch "$scratch/$target.failed"
    {
      echo "fuzz: $target FAILED; the end of its log:"
      tail -n 60 "$log"
      local reproducer
      reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
      if [ -n "$reproducer" ]; then
        echo "fuzz: reproducer: $reproducer"
        echo "fuzz: replay it with: $binary $reproducer"
      fi
    } >"$summary"
  fi
}

for target in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/${target}_fuzz" ] || [ -z "${max_len[$target]:-}" ]; then
    echo "fuzz: no target $target in $build" >&2
    exit 2
  fi
done

# As many targets at a time as there are processors (FUZZ_JOBS to choose).
jobs_max=${FUZZ_JOBS:-$(nproc)}
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  if [ -e "$scratch/$target.failed" ]; then
    failed+=("$target")
    cat "$scratch/$target.summary" >&2
  else
    cat "$scratch/$target.summary"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
