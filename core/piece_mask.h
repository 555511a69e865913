#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image.h"

namespace fw {

// A gutter mask as the information it holds: one bit per texel, set for a
// piece and clear for gutter. A 2048 x 2048 mask takes 512 KiB instead of
// the 16 MiB of its RGBA image, which is made only when someone shows it.
class PieceMask {
 public:
  PieceMask() = default;
  // From one flag per texel, row-major: non-zero for a piece.
  PieceMask(int32_t width, int32_t height, const uint8_t* pieceFlags);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  size_t texels() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }
  bool piece(size_t texel) const { return (words_[texel / 64] >> (texel % 64)) & 1u; }

  // One flag per texel, row-major: 1 for a piece, 0 for gutter.
  PixelBytes flags() const;
  // The mask as an image: RGBA with 255 (piece) or 0 (gutter) in red, green
  // and blue and 255 in alpha.
  Image toImage() const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint64_t> words_;
};

}  // namespace fw
