#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/file_descriptor.h"
#include "core/image.h"

namespace fw {

// The most bytes of a PNG chunk's data: a length holds 31 bits.
constexpr size_t kMaxPngChunkBytes = 0x7fffffff;

// A PNG file of an image, encoded in memory and held in the pieces it is
// written from: the signature, chunk headers and checksums in one small
// buffer, the compressed rows in another, so that the file is written
// without its bytes being put together first. Each row takes the filter
// (none, sub, up, average or Paeth) whose bytes, read as signed, sum to the
// least in absolute value; the rows are compressed by libdeflate at level 1
// into one zlib stream. Move-only.
class EncodedPng {
 public:
  // Encodes a valid image of 1 to 4 channels, the compressed rows split
  // over data chunks of at most maxChunkBytes; false when it cannot be
  // encoded (no memory for its buffers or the compressor). Safe to call on
  // several threads at once.
  bool encode(const Image& image, size_t maxChunkBytes = kMaxPngChunkBytes);

  // The file's bytes, in order; valid while this is and until the next
  // encode.
  const std::vector<ByteRange>& pieces() const { return pieces_; }

 private:
  // The signature, header, chunks around the size compressed bytes, and
  // end, and the pieces of the file they make.
  void frame(const Image& image, size_t size, size_t chunkBytes);

  std::unique_ptr<uint8_t[]> compressed_;
  std::vector<uint8_t> frame_;
  std::vector<ByteRange> pieces_;
};

}  // namespace fw
