#include "core/normal_packing.h"

#include <cmath>
#include <stdexcept>

#include "core/parallel_for.h"
#include "core/size_text.h"

namespace fw {

namespace {

constexpr int32_t kDiscLimit = 255 * 255;

bool insideDisc(int32_t r, int32_t g) {
  const int32_t x = 2 * r - 255;
  const int32_t y = 2 * g - 255;
  return x * x + y * y < kDiscLimit;
}

// Shrinks (r, g) towards the centre in steps of 0.05 doubled units until it
// lies strictly inside the disc, so a texel moves only as far as it must.
void pullIntoDisc(uint8_t& r, uint8_t& g) {
  const double f = 2.0 * r - 255.0;
  const double e = 2.0 * g - 255.0;
  const double length = std::sqrt(f * f + e * e);
  for (int k = 1;; ++k) {
    const double m = (length - 0.05 * k) / length;
    if (m <= 0.0) {
      r = g = 127;
      return;
    }
    const double rr = std::floor((m * f + 255.0) * 0.5 + 0.5);
    const double gg = std::floor((m * e + 255.0) * 0.5 + 0.5);
    if (rr < 0.0 || rr > 255.0 || gg < 0.0 || gg > 255.0) continue;
    const auto ri = static_cast<int32_t>(rr);
    const auto gi = static_cast<int32_t>(gg);
    if (insideDisc(ri, gi)) {
      r = static_cast<uint8_t>(ri);
      g = static_cast<uint8_t>(gi);
      return;
    }
  }
}

}  // namespace

Image packHexrallyNormal(const Image& normal, const Image* specularMask) {
  normal.validate("packHexrallyNormal: normal");
  if (specularMask) {
    specularMask->validate("packHexrallyNormal: specularMask");
    if (specularMask->width != normal.width || specularMask->height != normal.height)
      throw std::invalid_argument(
          "packHexrallyNormal: the normal map is " + sizeText(normal.width, normal.height) +
          " but the specular mask is " + sizeText(specularMask->width, specularMask->height));
  }
  // Every texel is written below.
  Image out = Image::unfilled(normal.width, normal.height, 4);
  // The normal's red, green and blue as toRgba gives them (a grey map
  // spreads its grey); the mask's red (its grey for a grey image) becomes
  // the alpha.
  const uint8_t* mask = specularMask ? specularMask->pixels.data() : nullptr;
  const size_t maskChannels = specularMask ? static_cast<size_t>(specularMask->channels) : 0;
  const uint8_t* in = normal.pixels.data();
  const size_t inChannels = static_cast<size_t>(normal.channels);
  const size_t green = inChannels >= 3 ? 1 : 0;
  const size_t blue = inChannels >= 3 ? 2 : 0;
  uint8_t* pixels = out.pixels.data();
  const size_t texels = out.pixels.size() / 4;
  parallelFor(texels, size_t{1} << 16, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const uint8_t* n = in + i * inChannels;
      uint8_t* p = pixels + i * 4;
      p[0] = n[0];
      p[1] = n[green];
      p[2] = n[blue];
      p[3] = mask ? mask[i * maskChannels] : 0;
      if (!insideDisc(p[0], p[1])) pullIntoDisc(p[0], p[1]);
    }
  });
  return out;
}

}  // namespace fw
