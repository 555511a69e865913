// Feeds arbitrary bytes to the texture decoders as the game folder hands
// them over: RAW with a palette, PNG/TGA through the core decoder, the
// sidecar combination and the engine's resample of what was decoded.
#include <stdexcept>
#include <vector>

#include "core/image_files.h"
#include "game/engine_texture.h"
#include "game/game_texture.h"
#include "game/raw_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const fy::ActPalette palette = fy::paletteFromBytes(data, size);
  try {
    (void)fy::decodeRawTexture(bytes, palette);
  } catch (const std::invalid_argument&) {
  }
  (void)fy::textureStem(std::string_view(reinterpret_cast<const char*>(data), size));
  // The decoder refuses sizes over its limits and data too short for the
  // declared size (the image_decode target covers that in depth).
  fw::Image image;
  try {
    image = fw::decodeImage(bytes, "fuzz");
  } catch (const std::runtime_error&) {
    return 0;
  }
  // Keep each run small: the resample of a large image is a benchmark's job.
  if (image.width > 256 || image.height > 256) return 0;
  (void)fy::combineSidecars(image, image);
  (void)fy::combineSidecars(std::nullopt, image);
  (void)fy::engineResample(image, size % 2 == 0);
  (void)fy::engineViewOfEdit(image, false);
  (void)fy::engineSizeNote("x.raw", 64, image.width, image.height);
  return 0;
}
