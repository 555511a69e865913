#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/image.h"

namespace fy {

// An ACT palette: 256 RGB triples.
constexpr size_t kActPaletteSize = 768;
using ActPalette = std::array<uint8_t, kActPaletteSize>;

// A palette from the first bytes of an ACT file: a shorter file fills the
// start of a black palette, bytes past 768 are ignored.
ActPalette paletteFromBytes(const uint8_t* data, size_t size);

// The side of a RAW texture of that many bytes (1024 -> 32, 4096 -> 64,
// 65536 -> 256), or 0 for any other length.
int rawTextureSide(size_t length);

// "RAW texture is N bytes; only 1024, 4096 and 65536 are valid".
std::string rawLengthMessage(size_t length);

// A RAW texture (one palette index per pixel, top row first) as a square
// RGBA image; index 0 is transparent. Throws std::invalid_argument with
// rawLengthMessage for a length that is not a RAW texture's.
fw::Image decodeRawTexture(const std::vector<uint8_t>& bytes, const ActPalette& palette);

}  // namespace fy
