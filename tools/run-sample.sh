#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: installs what is missing,
# builds both programs into one folder (build/sample/bin: each reads the
# settings file beside itself, so the command-line program sees the game
# folder chosen in the desktop one), makes the bundled sample texture (a UV
# atlas with a black gutter) and exports its game-style maps, then lists
# what it wrote.
# Usage: tools/run-sample.sh [output folder]   (default: sample-maps)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-sample-maps}
build=build/sample

bash tools/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRINDLEMOOR_TESTS=OFF -DBRINDLEMOOR_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target Brindlemoor BrindlemoorCLI brindlemoor_sample_texture

mkdir -p "$out"
sample="$out/source/crate.png"
mkdir -p "$(dirname "$sample")"
"$build/cli/brindlemoor_sample_texture" "$sample"

# GL needs a display: a virtual one when there is none.
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a)
"${run[@]}" "$build/bin/BrindlemoorCLI" --in "$sample" --out "$out" --extras "$out/extras" \
  --maps normal,ao,spec,disp --gutter --overwrite

echo
echo "Written into $out:"
ls -l "$out" "$out/extras"
echo
echo "Both programs are in $build/bin; the desktop one on the sample:"
echo "  $build/bin/Brindlemoor $sample"
