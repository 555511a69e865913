// A private copy of stb_image_write hooked to libdeflate, as the program's
// own copy was before its encoders (core/png_encoder.h, core/tga_encoder.h)
// replaced it.
#include "bench/stb_write_before.h"

#include <libdeflate.h>

#include <cstdlib>
#include <memory>

namespace {

struct CompressorFree {
  // Lets unique_ptr free the compressor through libdeflate.
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

libdeflate_compressor* threadCompressor() {
  // Each thread gets its own level-1 compressor on first use, freed when that thread ends.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(1));
  return compressor.get();
}

// Matches stb's zlib hook; quality is ignored because the level is fixed at 1, and the malloc'd
// buffer is returned for stb to free.
unsigned char* deflateForStb(unsigned char* data, int length, int* outLength, int /*quality*/) {
  libdeflate_compressor* compressor = threadCompressor();
  // The bound is the worst-case size, so compression cannot run out of room; a result of 0 means
  // failure and stb receives null.
  const size_t bound = libdeflate_zlib_compress_bound(compressor, static_cast<size_t>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(bound));
  if (out == nullptr) return nullptr;
  const size_t written =
      libdeflate_zlib_compress(compressor, data, static_cast<size_t>(length), out, bound);
  if (written == 0) {
    std::free(out);
    return nullptr;
  }
  *outLength = static_cast<int>(written);
  return out;
}

unsigned int crc32ForStb(const unsigned char* data, int length) {
  // Starting from 0 gives the plain CRC-32 of the bytes.
  return libdeflate_crc32(0, data, static_cast<size_t>(length));
}

}  // namespace

// The hooks must be defined before the include so that this private copy is built with them.
#define STBIW_ZLIB_COMPRESS deflateForStb
#define STBIW_CRC32 crc32ForStb
#include "bench/stb_write_private.h"

std::vector<uint8_t> encodePngWithStbLibdeflate(const fw::Image& image) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(appendToVector, &out, image.width, image.height, image.channels,
                         image.pixels.data(), image.width * image.channels);
  return out;
}

std::vector<uint8_t> encodeTgaWithStb(const fw::Image& image) {
  // stb's global flag is reset on each call, so the TGA is always written uncompressed.
  stbi_write_tga_with_rle = 0;
  std::vector<uint8_t> out;
  stbi_write_tga_to_func(appendToVector, &out, image.width, image.height, image.channels,
                         image.pixels.data());
  return out;
}
