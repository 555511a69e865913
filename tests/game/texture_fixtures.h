#pragma once

// Builders for texture fixtures: PNG bytes, RAW index files and ACT palettes.

#include <cstdint>
#include <vector>

#include "core/image.h"
#include "tests/game/game_fixtures.h"

namespace fytest {

// A w x h image of the given channel count filled with one texel.
fw::Image solidImage(int32_t w, int32_t h, std::vector<uint8_t> texel);

// The PNG file bytes of an image.
Bytes pngBytes(const fw::Image& image);

// A RAW texture of `length` bytes whose byte i is i modulo 256.
Bytes rampRaw(size_t length);

// An ACT palette of `length` bytes whose byte i is (i + 1) modulo 256.
Bytes rampPalette(size_t length);

}  // namespace fytest
