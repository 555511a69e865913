/*
 * Packs one flag per texel into 64-bit words, bit k of word w holding texel w*64+k, and expands
 * them back to byte flags or an RGBA image on demand.
 */
#include "core/piece_mask.h"

#include <algorithm>

namespace fw {

PieceMask::PieceMask(int32_t width, int32_t height, const uint8_t* pieceFlags)
    : width_(width), height_(height), words_((texels() + 63) / 64, 0) {
  const size_t n = texels();
  for (size_t word = 0; word < words_.size(); ++word) {
    const size_t first = word * 64;
    // The last word may be partial: 10 texels give one word with bits 0 to 9 set from the flags
    // and the rest zero.
    const size_t count = std::min<size_t>(64, n - first);
    uint64_t bits = 0;
    for (size_t k = 0; k < count; ++k) bits |= uint64_t{pieceFlags[first + k] != 0} << k;
    words_[word] = bits;
  }
}

PixelBytes PieceMask::flags() const {
  const size_t n = texels();
  PixelBytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = piece(i) ? 1 : 0;
  return out;
}

Image PieceMask::toImage() const {
  Image out = Image::unfilled(width_, height_, 4);
  const size_t n = texels();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = piece(i) ? 255 : 0;
    uint8_t* o = &out.pixels[i * 4];
    o[0] = o[1] = o[2] = v;
    o[3] = 255;
  }
  return out;
}

}  // namespace fw
