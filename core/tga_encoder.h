#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/file_descriptor.h"
#include "core/image.h"

namespace fw {

// An uncompressed TGA file of an image: grey (with alpha for 2 channels) or
// BGR(A) texels, bottom row first, behind an 18-byte header, all in one
// buffer. Move-only.
class EncodedTga {
 public:
  // Encodes a valid image of 1 to 4 channels; false when a side does not
  // fit the header's 16 bits or there is no memory for the file.
  bool encode(const Image& image);

  // The file's bytes; valid while this is and until the next encode.
  std::vector<ByteRange> pieces() const { return {{bytes_.get(), size_}}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

}  // namespace fw
