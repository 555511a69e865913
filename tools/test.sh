#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build.
# Usage: tools/test.sh [normal|sanitize]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(normal sanitize)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # One virtual display for the whole run when there is none. -noreset: the
  # server otherwise resets each time its last client leaves, and a test that
  # connects during the reset (while the server reloads its authorisation)
  # fails with "Failed to open display".
  if [ -n "${DISPLAY:-}" ]; then
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  else
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$dir" -j "$jobs" --output-on-failure
  fi
}

for b in "${builds[@]}"; do
  case "$b" in
    normal) run_suite build/normal ;;
    sanitize)
      # The GL driver keeps allocations until process exit; leaks are not checked.
      ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_suite build/sanitize -DBRINDLEMOOR_SANITIZE=ON -DBRINDLEMOOR_BENCH=OFF ;;
    *) echo "unknown build: $b" >&2; exit 2 ;;
  esac
done
