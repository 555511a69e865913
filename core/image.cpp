#include "core/image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/parallel_for.h"

namespace fw {

namespace {

bool validShape(int32_t width, int32_t height, int32_t channels) {
  return width > 0 && height > 0 && channels >= 1 && channels <= 4;
}

uint64_t byteCount(int32_t width, int32_t height, int32_t channels) {
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
         static_cast<uint64_t>(channels);
}

}  // namespace

std::string shapeText(int32_t width, int32_t height, int32_t channels) {
  return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(channels);
}

Image::Image(int32_t w, int32_t h, int32_t c) : width(w), height(h), channels(c) {
  if (!validShape(w, h, c))
    throw std::invalid_argument("invalid image shape " + shapeText(w, h, c));
  pixels.assign(byteCount(w, h, c), 0);
}

void Image::validate(const std::string& context) const {
  if (!validShape(width, height, channels))
    throw std::invalid_argument(context + ": invalid image shape " +
                                shapeText(width, height, channels));
  const uint64_t needed = byteCount(width, height, channels);
  if (pixels.size() != needed)
    throw std::invalid_argument(context + ": " + shapeText(width, height, channels) +
                                " image needs " + std::to_string(needed) +
                                " bytes of pixels, has " + std::to_string(pixels.size()));
}

Image toRgba(const Image& image) {
  image.validate("toRgba");
  if (image.channels == 4) return image;
  Image out(image.width, image.height, 4);
  const size_t texels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const size_t c = static_cast<size_t>(image.channels);
  for (size_t i = 0; i < texels; ++i) {
    const uint8_t* in = &image.pixels[i * c];
    uint8_t* o = &out.pixels[i * 4];
    const bool grey = c <= 2;
    o[0] = in[0];
    o[1] = grey ? in[0] : in[1];
    o[2] = grey ? in[0] : in[2];
    o[3] = c == 2 ? in[1] : 255;
  }
  return out;
}

namespace {

// Texels per thread below which a pass stays on one thread.
constexpr size_t kTexelsPerThread = size_t{1} << 16;

// Calls texel(i, luminance) for every texel of the image, on several threads.
template <typename Texel>
void forEachLuminance(const Image& image, Texel texel) {
  const size_t c = static_cast<size_t>(image.channels);
  const uint8_t* pixels = image.pixels.data();
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  parallelFor(count, kTexelsPerThread, [&](size_t begin, size_t end) {
    if (c <= 2) {
      for (size_t i = begin; i < end; ++i) {
        const uint8_t v = pixels[i * c];
        texel(i, luminance709(v, v, v));
      }
    } else {
      for (size_t i = begin; i < end; ++i) {
        const uint8_t* p = pixels + i * c;
        texel(i, luminance709(p[0], p[1], p[2]));
      }
    }
  });
}

}  // namespace

std::vector<uint8_t> luminanceBytes(const Image& image) {
  image.validate("luminanceBytes");
  std::vector<uint8_t> out(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  forEachLuminance(image, [&out](size_t i, uint8_t y) { out[i] = y; });
  return out;
}

Image toLuminance(const Image& image) {
  image.validate("toRgba");
  Image out(image.width, image.height, 4);
  const size_t c = static_cast<size_t>(image.channels);
  const uint8_t* in = image.pixels.data();
  uint8_t* o = out.pixels.data();
  forEachLuminance(image, [&](size_t i, uint8_t y) {
    o[i * 4] = o[i * 4 + 1] = o[i * 4 + 2] = y;
    o[i * 4 + 3] = c == 2 ? in[i * 2 + 1] : c == 4 ? in[i * 4 + 3] : 255;
  });
  return out;
}

void reverseRows(Image& image) {
  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
  uint8_t* pixels = image.pixels.data();
  for (int32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + static_cast<size_t>(top) * rowBytes,
                     pixels + static_cast<size_t>(top + 1) * rowBytes,
                     pixels + static_cast<size_t>(bottom) * rowBytes);
}

}  // namespace fw
