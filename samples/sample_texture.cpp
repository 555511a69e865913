// Writes the bundled sample texture: a 256 x 256 UV atlas of three painted
// pieces (planks, bricks, a riveted plate) on a black gutter, the kind of
// texture the game's trucks and props use.
// Usage: brindlemoor_sample_texture <file.png>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "core/image.h"
#include "core/image_files.h"

namespace {

constexpr int kSide = 256;

struct Rgb {
  double r, g, b;
};

// A repeatable value in 0..1 for a texel and a seed.
double noise(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xffffu) / 65535.0;
}

Rgb planks(int x, int y) {
  const int board = y / 20;
  const bool seam = y % 20 == 0 || (x + board * 37) % 96 == 0;
  const double grain = 0.75 + 0.15 * std::sin(x * 0.21 + board * 1.7 + 3.0 * noise(board, 0, 7)) +
                       0.1 * noise(x, y, 1);
  if (seam) return {40, 26, 14};
  return {150 * grain, 100 * grain, 55 * grain};
}

Rgb bricks(int x, int y) {
  const int row = y / 14;
  const int shifted = x + (row % 2) * 14;
  const bool mortar = y % 14 < 2 || shifted % 28 < 2;
  if (mortar) return {170 + 20 * noise(x, y, 2), 165, 150};
  const double tone = 0.8 + 0.2 * noise(shifted / 28, row, 3) + 0.08 * noise(x, y, 4);
  return {160 * tone, 62 * tone, 45 * tone};
}

Rgb plate(int x, int y, int left, int top) {
  const int lx = (x - left) % 28, ly = (y - top) % 28;
  const double dx = lx - 14, dy = ly - 14;
  const double rivet = std::sqrt(dx * dx + dy * dy);
  if (rivet < 4) return {200 - rivet * 20, 200 - rivet * 20, 205 - rivet * 20};
  const double scratch = 0.9 + 0.1 * noise(x, y / 3, 5);
  return {118 * scratch, 124 * scratch, 130 * scratch};
}

// The atlas: each piece inside its rectangle, black gutter everywhere else.
Rgb texel(int x, int y) {
  if (x >= 8 && x < 120 && y >= 8 && y < 248) return planks(x, y);
  if (x >= 136 && x < 248 && y >= 8 && y < 120) return bricks(x, y);
  if (x >= 136 && x < 248 && y >= 136 && y < 248) return plate(x, y, 136, 136);
  return {0, 0, 0};
}

uint8_t channel(double v) {
  return static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brindlemoor_sample_texture <file.png>\n");
    return 64;
  }
  try {
    fw::Image image(kSide, kSide, 3);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const Rgb c = texel(x, y);
        image.at(x, y, 0) = channel(c.r);
        image.at(x, y, 1) = channel(c.g);
        image.at(x, y, 2) = channel(c.b);
      }
    fw::savePng(argv[1], image);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brindlemoor_sample_texture: %s\n", e.what());
    return 1;
  }
  return 0;
}
