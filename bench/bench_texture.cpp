/*
 * Fills a side x side RGB picture from a seeded linear congruential generator, so equal seeds give
 * equal pixels.
 */
#include "bench/bench_texture.h"

fw::Image makeBenchTexture(int32_t side, uint32_t seed) {
  fw::Image image(side, side, 3);
  uint32_t state = seed * 2654435761u + 1;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>((state >> 24) & 31);
      const int panel = ((x / (side / 8)) + (y / (side / 8))) % 2 ? 60 : 0;
      // The highest value is 90 + 60 + 31 + 40 + 15 = 236, so every channel fits in a byte.
      for (int32_t c = 0; c < 3; ++c)
        image.at(x, y, c) =
            static_cast<uint8_t>(90 + panel + grain + c * 20 + ((x * (c + 1) + y) % 64) / 4);
    }
  return image;
}
