/*
 * Builds texture test data: solid images repeating one texel, PNG bytes got by saving to a
 * temporary folder and reading the file back, and byte ramps.
 */
#include "tests/game/texture_fixtures.h"

#include "core/image_files.h"

namespace fytest {

fw::Image solidImage(int32_t w, int32_t h, std::vector<uint8_t> texel) {
  fw::Image image(w, h, static_cast<int32_t>(texel.size()));
  // The texel repeats across the pixel bytes, so texel {1,2,3} fills them 1,2,3,1,2,3 and onward.
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = texel[i % texel.size()];
  return image;
}

Bytes pngBytes(const fw::Image& image) {
  TempTree tree;
  const auto path = tree.root() / "image.png";
  fw::savePng(path, image);
  return fw::readFileBytes(path);
}

Bytes rampRaw(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

Bytes rampPalette(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}

}  // namespace fytest
