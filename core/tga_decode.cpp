// TGA through stb_image, after a check that the bytes present can hold the
// pixels the header declares: stb_image pads a short file with whatever its
// buffer held.
#include <stb_image.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "core/image_decoders.h"

namespace fw {

namespace {

constexpr size_t kTgaHeaderBytes = 18;
// A run-length packet covers at most this many pixels.
constexpr uint64_t kMaxPixelsPerPacket = 128;

struct StbiFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

uint32_t le16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

uint64_t bytesFor(uint32_t bits) {
  return (uint64_t{bits} + 7) / 8;
}

// Uncompressed: every pixel in full after the header, identifier and colour
// map. Run-length coded: at least one packet (a count byte and one pixel)
// per 128 pixels.
bool holdsDeclaredPixels(const uint8_t* data, size_t size, int width, int height) {
  if (size < kTgaHeaderBytes) return false;
  const uint8_t* h = data;
  const bool hasColourMap = h[1] != 0;
  const uint64_t colourMapBytes = hasColourMap ? le16(h + 5) * bytesFor(h[7]) : 0;
  const uint64_t pixelStart = kTgaHeaderBytes + h[0] + colourMapBytes;
  if (pixelStart > size) return false;
  const uint64_t available = size - pixelStart;
  const uint64_t pixelBytes = bytesFor(h[16]);
  const uint64_t texels = uint64_t(width) * uint64_t(height);
  const bool runLength = h[2] >= 8;
  if (!runLength) return available >= texels * pixelBytes;
  const uint64_t packets = (texels + kMaxPixelsPerPacket - 1) / kMaxPixelsPerPacket;
  return available >= packets * (1 + pixelBytes);
}

[[noreturn]] void failWithReason() {
  const char* reason = stbi_failure_reason();
  throw std::runtime_error(reason != nullptr ? reason : "unknown error");
}

}  // namespace

Image decodeTga(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) throw std::runtime_error("file too large");
  static const uint8_t noBytes = 0;
  if (size == 0) data = &noBytes;
  const int length = static_cast<int>(size);
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) failWithReason();
  checkDecodedSize(width, height);
  if (!holdsDeclaredPixels(data, size, width, height))
    throw std::runtime_error("truncated image data");
  std::unique_ptr<stbi_uc, StbiFree> decoded(
      stbi_load_from_memory(data, length, &width, &height, &channels, 0));
  if (!decoded) failWithReason();
  const size_t bytes =
      static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
  std::vector<uint8_t> pixels(decoded.get(), decoded.get() + bytes);
  return imageFromPixels(width, height, channels, std::move(pixels));
}

}  // namespace fw
