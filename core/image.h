#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pixel_memory.h"
// fw::toUtf8, which every user of images and paths takes from here.
#include "core/utf8_text.h"

namespace fw {

// An 8-bit image in memory: row-major, top row first, channels interleaved
// (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA), straight alpha, no row padding.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  PixelBytes pixels;

  Image() = default;
  // Copies take the pixels in one block copy.
  Image(const Image& other);
  Image& operator=(const Image& other);
  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;
  // All-zero image; throws std::invalid_argument "invalid image shape WxHxC".
  Image(int32_t width, int32_t height, int32_t channels);
  // The same shape check, but the pixels are left as the memory held them:
  // for an image that is written whole before it is read.
  static Image unfilled(int32_t width, int32_t height, int32_t channels);

  uint8_t& at(int32_t x, int32_t y, int32_t c) { return pixels[index(x, y, c)]; }
  uint8_t texel(int32_t x, int32_t y, int32_t c) const { return pixels[index(x, y, c)]; }

  // Checks the shape and the pixel count; throws std::invalid_argument with
  // the text prefixed by "<context>: ".
  void validate(const std::string& context) const;

 private:
  size_t index(int32_t x, int32_t y, int32_t c) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
               static_cast<size_t>(channels) +
           static_cast<size_t>(c);
  }
};

// "WxHxC" in decimal.
std::string shapeText(int32_t width, int32_t height, int32_t channels);

// A four-channel copy of any image (grey spread to RGB, missing alpha 255).
Image toRgba(const Image& image);

// Rec. 709 luminance as R = G = B, rounding half to even; alpha kept.
Image toLuminance(const Image& image);

// A weighted sum clamped into 0..255 and rounded to the nearest integer,
// ties to even. Inline, as the per-texel passes call it for every texel.
inline uint8_t roundLuminance(double s) {
  if (!(s > 0.0)) return 0;
  if (s >= 255.0) return 255;
  // Adding and taking away 1.5 * 2^52 leaves s rounded to an integer by the
  // default rounding mode: to the nearest, ties to even.
  constexpr double kRoundingShift = 6755399441055744.0;
  return static_cast<uint8_t>((s + kRoundingShift) - kRoundingShift);
}

// The Rec. 709 luminance of one RGB texel, rounded half to even into 0..255.
inline uint8_t luminance709(uint8_t r, uint8_t g, uint8_t b) {
  double s = g * 0.7152 + r * 0.2126;
  s = s + b * 0.0722;
  return roundLuminance(s);
}

// luminance709 of every texel (grey texels count as R = G = B), one byte
// per texel, computed on several threads.
PixelBytes luminanceBytes(const Image& image);

// The grey image of toLuminance with no more channels than it needs: Y
// alone where every alpha is 255 (or there is none), else Y and alpha.
// toRgba of it is toLuminance(image).
Image compactLuminance(const Image& image);
// The same with the image's luminanceBytes given, which become its grey.
Image compactLuminance(const Image& image, PixelBytes luminance);

// The fewest channels (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA) that hold the
// image without loss: toRgba of the image narrowed to them is toRgba(image).
int32_t fewestChannels(const Image& image);
// The image with `channels` of its channels, as fewestChannels counts them:
// 1 its first (grey), 2 its first and its alpha (from an image with alpha),
// 3 its first three; as many as it has gives a copy. Any other count throws
// std::invalid_argument.
Image withChannels(const Image& image, int32_t channels);

// Reverses the order of the rows in place (top row first becomes bottom row
// first, as GL transfers them).
void reverseRows(Image& image);

}  // namespace fw
