// A private copy of stb_image_write with its own deflate: the program's copy
// compresses through libdeflate.
#include "bench/stb_builtin_png.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> encodePngWithStbDeflate(const fw::Image& image) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(append, &out, image.width, image.height, image.channels,
                         image.pixels.data(), image.width * image.channels);
  return out;
}
