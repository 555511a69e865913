/*
 * Samples the flat colour of glass faces bilinearly, in integers. sampleAxis splits each
 * coordinate into a first texel and two weights in 1/256. The four tap weights are multiplied,
 * taps below alpha 128 are dropped, and channelFraction maps the weighted sums to 0..1.
 */
#include "preview/truck_flat_colour.h"

#include <algorithm>

namespace {

struct Axis {
  std::int64_t first;    // texel left of (or above) the sample
  std::int64_t weight0;  // in 1/256
  std::int64_t weight1;
};

// 16.16 texel coordinate relative to texel centres, split into the first
// tap and the two tap weights.
Axis sampleAxis(std::int32_t size, std::int32_t coordinate) {
  // size * coordinate / 256 is the 16.16 texel position when 2^24 stands for 1.0; subtracting half
  // a texel centres it. For size 64 and coordinate 2^23 this gives 32.0, minus 0.5 is 31.5, so the
  // first tap is 31 and both weights are 128.
  const std::int64_t position = (std::int64_t{size} * coordinate) / 256 - 32768;
  const std::int64_t fraction = position & 0xFFFF;
  // The shift floors, so a position of -0.5 gives first tap -1, which is later clamped to texel 0.
  return Axis{position >> 16, (65536 - fraction + 128) >> 8, (fraction + 128) >> 8};
}

float channelFraction(std::int64_t sum) {
  return static_cast<float>(std::min<std::int64_t>(sum >> 8, 255)) / 255.0f;
}

}  // namespace

std::array<float, 4> sampleFlatColour(const fw::Image& image, std::int32_t u, std::int32_t v) {
  if (image.pixels.empty()) return {1.0f, 1.0f, 1.0f, 1.0f};
  image.validate("sampleFlatColour");
  if (image.channels != 4) return sampleFlatColour(fw::toRgba(image), u, v);
  const Axis x = sampleAxis(image.width, u);
  const Axis y = sampleAxis(image.height, v);
  std::int64_t coverage = 0, red = 0, green = 0, blue = 0;
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const std::int64_t wx = dx == 0 ? x.weight0 : x.weight1;
      const std::int64_t wy = dy == 0 ? y.weight0 : y.weight1;
      const std::int64_t w = (wy * wx + 128) >> 8;
      if (w <= 0) continue;
      const auto tx =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(x.first + dx, 0, image.width - 1));
      const auto ty =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(y.first + dy, 0, image.height - 1));
      if (image.texel(tx, ty, 3) < 128) continue;
      coverage += w;
      red += w * image.texel(tx, ty, 0);
      green += w * image.texel(tx, ty, 1);
      blue += w * image.texel(tx, ty, 2);
    }
  }
  // Full coverage of 256 maps to 255, that is 1.0.
  return {channelFraction(red), channelFraction(green), channelFraction(blue),
          static_cast<float>(std::min<std::int64_t>((coverage * 255) >> 8, 255)) / 255.0f};
}
