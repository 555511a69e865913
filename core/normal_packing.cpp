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
  if (normal.channels != 4) return packHexrallyNormal(toRgba(normal), specularMask);
  Image out(normal.width, normal.height, 4);
  if (specularMask) {
    specularMask->validate("packHexrallyNormal: specularMask");
    if (specularMask->width != out.width || specularMask->height != out.height)
      throw std::invalid_argument("packHexrallyNormal: the normal map is " +
                                  sizeText(out.width, out.height) + " but the specular mask is " +
                                  sizeText(specularMask->width, specularMask->height));
  }
  // The mask's red channel (its grey for a grey image) becomes the alpha.
  const uint8_t* mask = specularMask ? specularMask->pixels.data() : nullptr;
  const size_t maskChannels = specularMask ? static_cast<size_t>(specularMask->channels) : 0;
  const uint8_t* in = normal.pixels.data();
  uint8_t* pixels = out.pixels.data();
  const size_t texels = out.pixels.size() / 4;
  parallelFor(texels, size_t{1} << 16, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      uint8_t* p = pixels + i * 4;
      p[0] = in[i * 4];
      p[1] = in[i * 4 + 1];
      p[2] = in[i * 4 + 2];
      p[3] = mask ? mask[i * maskChannels] : 0;
      if (!insideDisc(p[0], p[1])) pullIntoDisc(p[0], p[1]);
    }
  });
  return out;
}

}  // namespace fw
