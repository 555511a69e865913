#include "core/image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

uint8_t luminance709(uint8_t r, uint8_t g, uint8_t b) {
  double s = g * 0.7152 + r * 0.2126;
  s = s + b * 0.0722;
  return roundLuminance(s);
}

uint8_t roundLuminance(double s) {
  if (!(s > 0.0)) return 0;
  if (s >= 255.0) return 255;
  const double f = std::floor(s);
  const double frac = s - f;
  double rounded = f;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0)) rounded = f + 1.0;
  return static_cast<uint8_t>(rounded);
}

Image toLuminance(const Image& image) {
  Image out = toRgba(image);
  for (size_t i = 0; i < out.pixels.size(); i += 4) {
    const uint8_t y = luminance709(out.pixels[i], out.pixels[i + 1], out.pixels[i + 2]);
    out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = y;
  }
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

std::string toUtf8(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace fw
