/*
 * Turns ACT palette bytes and 8-bit RAW textures into RGBA images. The byte length alone picks the
 * square side, and each index byte selects one RGB triple from the palette, with index 0 made
 * fully transparent.
 */
#include "game/raw_texture.h"

#include <algorithm>
#include <stdexcept>

namespace fy {

ActPalette paletteFromBytes(const uint8_t* data, size_t size) {
  ActPalette palette{};
  // Only the bytes that exist are copied over the zeroed array, so a 300-byte file fills triples 0
  // to 99 and leaves triples 100 to 255 black.
  std::copy_n(data, std::min(size, kActPaletteSize), palette.begin());
  return palette;
}

int rawTextureSide(size_t length) {
  switch (length) {
    case 1024:
      return 32;
    case 4096:
      return 64;
    case 65536:
      return 256;
    default:
      return 0;
  }
}

std::string rawLengthMessage(size_t length) {
  return "RAW texture is " + std::to_string(length) + " bytes; only 1024, 4096 and 65536 are valid";
}

fw::Image decodeRawTexture(const std::vector<uint8_t>& bytes, const ActPalette& palette) {
  const int side = rawTextureSide(bytes.size());
  if (side == 0) throw std::invalid_argument(rawLengthMessage(bytes.size()));
  fw::Image image(side, side, 4);
  // Byte i becomes texel i, rows top first with no padding; p is at most 255, so 3 * p + 2 is at
  // most 767 and stays inside the palette.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t p = bytes[i];
    uint8_t* texel = image.pixels.data() + 4 * i;
    texel[0] = palette[3 * p];
    texel[1] = palette[3 * p + 1];
    texel[2] = palette[3 * p + 2];
    texel[3] = p == 0 ? 0 : 255;
  }
  return image;
}

}  // namespace fy
