#include "core/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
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

size_t texelCount(const Image& image) {
  return static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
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

Image::Image(const Image& other)
    : width(other.width), height(other.height), channels(other.channels) {
  pixels.resize(other.pixels.size());
  if (!pixels.empty()) std::memcpy(pixels.data(), other.pixels.data(), pixels.size());
}

Image& Image::operator=(const Image& other) {
  if (this != &other) *this = Image(other);
  return *this;
}

Image Image::unfilled(int32_t w, int32_t h, int32_t c) {
  if (!validShape(w, h, c))
    throw std::invalid_argument("invalid image shape " + shapeText(w, h, c));
  Image image;
  image.width = w;
  image.height = h;
  image.channels = c;
  image.pixels.resize(byteCount(w, h, c));
  return image;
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
  Image out = Image::unfilled(image.width, image.height, 4);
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
// The same for passes that only copy or compare bytes: a thread costs more
// than such a pass over a small image, above all when the machine is busy
// and a started thread waits for a core.
constexpr size_t kCopyTexelsPerThread = size_t{1} << 19;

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

PixelBytes luminanceBytes(const Image& image) {
  image.validate("luminanceBytes");
  PixelBytes out(texelCount(image));
  forEachLuminance(image, [&out](size_t i, uint8_t y) { out[i] = y; });
  return out;
}

// The luminance of toRgba's output, computed without that copy; so the input
// is checked under toRgba's label.
Image toLuminance(const Image& image) {
  image.validate("toRgba");
  Image out = Image::unfilled(image.width, image.height, 4);
  const size_t c = static_cast<size_t>(image.channels);
  const uint8_t* in = image.pixels.data();
  uint8_t* o = out.pixels.data();
  forEachLuminance(image, [&](size_t i, uint8_t y) {
    o[i * 4] = o[i * 4 + 1] = o[i * 4 + 2] = y;
    o[i * 4 + 3] = c == 2 ? in[i * 2 + 1] : c == 4 ? in[i * 4 + 3] : 255;
  });
  return out;
}

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the texel words below take red as the lowest byte"
#endif

// One RGBA texel as a word, red in the lowest byte.
uint32_t loadTexel(const uint8_t* texel) {
  uint32_t word;
  std::memcpy(&word, texel, 4);
  return word;
}

// What a scan of every texel found: whether all alphas are 255 and whether
// red, green and blue agree everywhere.
struct TexelAgreement {
  bool opaque = true;
  bool grey = true;
};

// The bits in which some texel's red, green and blue differ, and the AND of
// its alphas, over texels [begin, end) of C channels.
template <size_t C>
void agreementOfRange(const uint8_t* pixels, size_t begin, size_t end, uint32_t& colourBits,
                      uint32_t& alphas) {
  uint32_t bits = 0;
  uint32_t all = 255;
  for (size_t i = begin; i < end; ++i) {
    const uint8_t* t = pixels + i * C;
    if constexpr (C >= 3) bits |= static_cast<uint32_t>((t[0] ^ t[1]) | (t[1] ^ t[2]));
    if constexpr (C == 2 || C == 4) all &= t[C - 1];
  }
  colourBits = bits;
  alphas = all;
}

// RGBA texels a word at a time: the low two bytes of w ^ (w >> 8) are
// red ^ green and green ^ blue, and the top byte of the AND is the alphas'.
template <>
void agreementOfRange<4>(const uint8_t* pixels, size_t begin, size_t end, uint32_t& colourBits,
                         uint32_t& alphas) {
  uint32_t bits = 0;
  uint32_t all = ~uint32_t{0};
  for (size_t i = begin; i < end; ++i) {
    const uint32_t w = loadTexel(pixels + i * 4);
    bits |= (w ^ (w >> 8)) & 0xffffu;
    all &= w;
  }
  colourBits = bits;
  alphas = all >> 24;
}

template <size_t C>
TexelAgreement agreementOfChannels(const Image& image) {
  std::atomic<uint32_t> colourBits{0};
  std::atomic<uint32_t> alphas{255};
  const uint8_t* pixels = image.pixels.data();
  parallelFor(texelCount(image), kCopyTexelsPerThread, [&](size_t begin, size_t end) {
    uint32_t bits = 0;
    uint32_t all = 255;
    agreementOfRange<C>(pixels, begin, end, bits, all);
    colourBits.fetch_or(bits);
    alphas.fetch_and(all);
  });
  return {alphas == 255, colourBits == 0};
}

TexelAgreement agreementOf(const Image& image) {
  switch (image.channels) {
    case 1:
      return {};
    case 2:
      return agreementOfChannels<2>(image);
    case 3:
      return agreementOfChannels<3>(image);
    default:
      return agreementOfChannels<4>(image);
  }
}

// Whether every alpha is 255 (true for an image without alpha).
bool allOpaque(const Image& image) {
  return image.channels == 1 || image.channels == 3 || agreementOf(image).opaque;
}

// Texels [begin, end) of `in` (From channels) narrowed to To channels: the
// first ones, or grey and alpha when two are taken from four.
template <size_t From, size_t To>
void narrowRange(const uint8_t* in, uint8_t* out, size_t begin, size_t end) {
  constexpr size_t kSecond = To == 2 ? From - 1 : 1;
  for (size_t i = begin; i < end; ++i) {
    const uint8_t* p = in + i * From;
    uint8_t* q = out + i * To;
    q[0] = p[0];
    if constexpr (To > 1) q[1] = p[kSecond];
    if constexpr (To > 2) q[2] = p[2];
  }
}

// RGBA to RGB a word at a time: each texel's four bytes are stored and the
// next texel overwrites the alpha; the range's last texel goes byte by byte
// so that nothing is written past it.
template <>
void narrowRange<4, 3>(const uint8_t* in, uint8_t* out, size_t begin, size_t end) {
  if (begin == end) return;
  for (size_t i = begin; i + 1 < end; ++i) std::memcpy(out + i * 3, in + i * 4, 4);
  std::memcpy(out + (end - 1) * 3, in + (end - 1) * 4, 3);
}

template <size_t From, size_t To>
void narrowInto(const Image& image, Image& out) {
  const uint8_t* in = image.pixels.data();
  uint8_t* o = out.pixels.data();
  parallelFor(texelCount(image), kCopyTexelsPerThread,
              [&](size_t begin, size_t end) { narrowRange<From, To>(in, o, begin, end); });
}

// The image with `channels` (fewer than its own) of its channels.
Image narrowed(const Image& image, int32_t channels) {
  Image out = Image::unfilled(image.width, image.height, channels);
  switch (image.channels * 10 + channels) {
    case 21:
      narrowInto<2, 1>(image, out);
      break;
    case 31:
      narrowInto<3, 1>(image, out);
      break;
    case 41:
      narrowInto<4, 1>(image, out);
      break;
    case 42:
      narrowInto<4, 2>(image, out);
      break;
    default:
      narrowInto<4, 3>(image, out);
      break;
  }
  return out;
}

}  // namespace

Image compactLuminance(const Image& image) {
  image.validate("compactLuminance");
  return compactLuminance(image, luminanceBytes(image));
}

Image compactLuminance(const Image& image, PixelBytes luminance) {
  image.validate("compactLuminance");
  if (luminance.size() != texelCount(image))
    throw std::invalid_argument("compactLuminance: luminance of " +
                                std::to_string(luminance.size()) + " texels for an image of " +
                                std::to_string(texelCount(image)));
  const size_t c = static_cast<size_t>(image.channels);
  if (allOpaque(image)) {
    Image out;
    out.width = image.width;
    out.height = image.height;
    out.channels = 1;
    out.pixels = std::move(luminance);
    return out;
  }
  Image out = Image::unfilled(image.width, image.height, 2);
  const uint8_t* in = image.pixels.data();
  uint8_t* o = out.pixels.data();
  parallelFor(texelCount(image), kCopyTexelsPerThread, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      o[i * 2] = luminance[i];
      o[i * 2 + 1] = in[i * c + c - 1];
    }
  });
  return out;
}

int32_t fewestChannels(const Image& image) {
  image.validate("fewestChannels");
  const TexelAgreement agreement = agreementOf(image);
  if (agreement.grey) return agreement.opaque ? 1 : 2;
  return agreement.opaque ? 3 : 4;
}

Image withChannels(const Image& image, int32_t channels) {
  image.validate("withChannels");
  // Grey and alpha come only from an image with alpha.
  const bool known =
      channels >= 1 && channels <= image.channels && !(channels == 2 && image.channels == 3);
  if (!known)
    throw std::invalid_argument("withChannels: cannot take " + std::to_string(channels) +
                                " channels of " + std::to_string(image.channels));
  return channels == image.channels ? image : narrowed(image, channels);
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
