// Times the gutter chain on a 2048 x 2048 atlas: pieces on a 64-texel grid
// separated by a dark 6-texel gutter, with a few painted dark specks.
#include <benchmark/benchmark.h>

#include "core/gutters.h"

namespace {

// The atlas side in texels; 2048 holds 32 grid cells of 64 texels on each axis.
constexpr int32_t kSide = 2048;

fw::Image makeAtlas() {
  fw::Image atlas(kSide, kSide, 4);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      // A texel is gutter when x or y mod 64 is under 6, so every 64-texel cell has dark stripes
      // on its left and top edges around a 58 x 58 piece; x = 5 is gutter, x = 6 is not.
      const bool gutter = x % 64 < 6 || y % 64 < 6;
      // One dark texel inside each piece, at offset (30, 30) in its cell.
      const bool speck = x % 64 == 30 && y % 64 == 30;
      // (x * 7 + y * 3) % 128 is 0 to 127, so piece texels run from 96 to 223 and only gutters and
      // specks are 0.
      const uint8_t v = gutter || speck ? 0 : static_cast<uint8_t>(96 + (x * 7 + y * 3) % 128);
      atlas.at(x, y, 0) = v;
      atlas.at(x, y, 1) = v;
      atlas.at(x, y, 2) = static_cast<uint8_t>(v / 2);
      atlas.at(x, y, 3) = 255;
    }
  return atlas;
}

const fw::Image& atlas() {
  // A function-local static, built on first call and shared by every benchmark in this binary.
  static const fw::Image image = makeAtlas();
  return image;
}

const fw::Image& atlasMask() {
  // The mask from default detection options, built once from the shared atlas.
  static const fw::Image mask = fw::detectGutters(atlas(), {});
  return mask;
}

void BM_DetectGutters(benchmark::State& state) {
  atlas();  // built once, outside the timed loop
  for (auto _ : state) benchmark::DoNotOptimize(fw::detectGutters(atlas(), {}));
}

void BM_AnalyseGutters(benchmark::State& state) {
  atlasMask();
  for (auto _ : state)
    benchmark::DoNotOptimize(fw::analyseGutters(atlasMask(), false, atlas(), {}));
}

void BM_ExpandGutters(benchmark::State& state) {
  // The expansion width comes from the Arg values registered below: 1, 8 or 64.
  const int32_t texels = static_cast<int32_t>(state.range(0));
  atlasMask();
  for (auto _ : state) benchmark::DoNotOptimize(fw::expandGutters(atlasMask(), texels));
}

void BM_FillGutters(benchmark::State& state) {
  // The grown mask is made before the loop, so only the fill is timed.
  const fw::Image grown = fw::expandGutters(atlasMask(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(fw::fillGutters(atlas(), grown));
}

void BM_WholeGutterChain(benchmark::State& state) {
  atlas();
  for (auto _ : state) {
    // Unlike the separate benchmarks, each iteration detects its own mask, so detection is timed
    // as part of the chain; the expansion by 1 matches BM_FillGutters.
    const fw::Image mask = fw::detectGutters(atlas(), {});
    benchmark::DoNotOptimize(fw::analyseGutters(mask, false, atlas(), {}));
    benchmark::DoNotOptimize(fw::fillGutters(atlas(), fw::expandGutters(mask, 1)));
  }
}

BENCHMARK(BM_DetectGutters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseGutters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandGutters)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGutters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeGutterChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
