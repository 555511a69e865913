// The one compiled copy of the stb_image_write encoder. Its PNG writer
// compresses through libdeflate: stb's own deflate is slow (over a second
// for a 2048 x 2048 normal map) and its output can be larger than the raw
// pixels.
#include <libdeflate.h>

#include <cstdlib>
#include <memory>

namespace {

// Level 1 of libdeflate, measured on generated normal and AO maps, writes
// them about 4x faster than level 6 for files 5-10 % larger, and still
// smaller and several times faster than stb's own deflate at its level 8.
constexpr int kDeflateLevel = 1;

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: it is not safe to share, and making one
// allocates its hash tables.
libdeflate_compressor* threadCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kDeflateLevel));
  return compressor.get();
}

// stb_image_write's zlib hook: a zlib stream of the data in memory from
// malloc (the writer frees it), or null on failure.
unsigned char* deflateForStb(unsigned char* data, int length, int* outLength, int /*quality*/) {
  libdeflate_compressor* compressor = threadCompressor();
  if (compressor == nullptr || length < 0) return nullptr;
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

// The chunk checksums as well: libdeflate's CRC-32 is several times faster
// than the writer's byte-wise table.
unsigned int crc32ForStb(const unsigned char* data, int length) {
  return libdeflate_crc32(0, data, static_cast<size_t>(length));
}

}  // namespace

#define STBIW_ZLIB_COMPRESS deflateForStb
#define STBIW_CRC32 crc32ForStb
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
