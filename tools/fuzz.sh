#!/usr/bin/env bash
# Builds every libFuzzer target (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for the given minutes,
# at most 5 at once and niced, as the machine is shared. Each run starts from
# the seeds in fuzz/corpus/<target>/ (image targets also from the hostile
# test images) and grows its own corpus under build/fuzz/runs/<target>/;
# a crashing input lands in build/fuzz/runs/<target>/artifacts/; keep it
# under tests/data/fuzz-regressions/<target>/ with a test that replays it.
# Usage: tools/fuzz.sh [minutes] [target...]   (default: 15 minutes, all)
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-15}
[ $# -gt 0 ] && shift
build=build/fuzz
all_targets=(image_decode game_textures preset settings command_line export_plan
  game_files bin_model truck)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed" >&2; exit 2; }
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRINDLEMOOR_FUZZ=ON -DBRINDLEMOOR_TESTS=OFF -DBRINDLEMOOR_BENCH=OFF >/dev/null
cmake --build "$build" -j4 --target "${targets[@]/#/fuzz_}"

# The settings target saves a file per input: on a memory file system the
# writes' flushes cost nothing.
[ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local target=$1
  local work=$build/runs/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  local seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds+=("fuzz/corpus/$target")
  [ -d "tests/data/fuzz-regressions/$target" ] && seeds+=("tests/data/fuzz-regressions/$target")
  case "$target" in
    image_decode | game_textures) seeds+=(tests/data/hostile-images) ;;
  esac
  local rc=0
  nice -n 10 "$build/fuzz/fuzz_$target" -max_total_time=$((minutes * 60)) -timeout=120 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 || rc=$?
  echo "$rc" >"$work/rc"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 5 ]; do wait -n || true; done
  run_one "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  work=$build/runs/$target
  rc=$(cat "$work/rc")
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/log" | grep -o '[0-9]*$' || echo "?")
  secs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$work/log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "?")
  status=clean
  [ "$rc" = 0 ] || { status="FAILED (exit $rc, see $work/log)"; failed=1; }
  printf '%-14s %10s runs %6s s  %s\n' "$target" "$runs" "$secs" "$status"
done
exit "$failed"
