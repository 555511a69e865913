// A private copy of stb_image_write with its own deflate: the program's
// encoder compresses through libdeflate.
#include "bench/stb_builtin_png.h"

#include "bench/stb_write_private.h"

std::vector<uint8_t> encodePngWithStbDeflate(const fw::Image& image) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(appendToVector, &out, image.width, image.height, image.channels,
                         image.pixels.data(), image.width * image.channels);
  return out;
}
