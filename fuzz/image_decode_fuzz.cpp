// Feeds arbitrary bytes to fw::decodeImage with no size filter: headers over
// the limits must be refused before decoding, and every image that comes
// back must be inside the limits and exactly as large as its shape says.
#include <cstdint>
#include <stdexcept>

#include "core/image_files.h"
#include "fuzz/fuzz_check.h"

namespace {

using fuzzsupport::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fw::Image image;
  try {
    image = fw::decodeImage(data, size, "fuzz");
  } catch (const std::runtime_error&) {
    return 0;
  }
  check(image.width > 0 && image.width <= fw::kMaxDecodedSide);
  check(image.height > 0 && image.height <= fw::kMaxDecodedSide);
  check(int64_t{image.width} * image.height <= fw::kMaxDecodedTexels);
  check(image.channels >= 1 && image.channels <= 4);
  check(image.pixels.size() == size_t(image.width) * size_t(image.height) * size_t(image.channels));
  return 0;
}
