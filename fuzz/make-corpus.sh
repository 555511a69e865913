#!/usr/bin/env bash
# Rewrites the seed corpus fuzz/corpus/<target>/ from fuzz/make_corpus.cpp.
# Usage: fuzz/make-corpus.sh [build folder]   (default: build/fuzz, as tools/fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
[ -f "$build/CMakeCache.txt" ] ||
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRINDLEMOOR_FUZZ=ON -DBRINDLEMOOR_TESTS=OFF -DBRINDLEMOOR_BENCH=OFF >/dev/null
cmake --build "$build" -j4 --target fuzz_corpus_maker
rm -rf fuzz/corpus.new
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_corpus_maker" fuzz/corpus.new
# Targets without generated seeds (the game parsers) keep what they have.
for target in fuzz/corpus.new/*; do
  rm -rf "fuzz/corpus/$(basename "$target")"
done
mkdir -p fuzz/corpus
cp -r fuzz/corpus.new/. fuzz/corpus/
rm -rf fuzz/corpus.new
