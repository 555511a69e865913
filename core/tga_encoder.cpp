#include "core/tga_encoder.h"

#include <cstring>
#include <new>

namespace fw {

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kTrueColour = 2;  // image type: true colour
constexpr uint8_t kGrey = 3;        // image type: grey
constexpr int32_t kMaxSide = 0xffff;

void putLittleEndian16(uint8_t* out, int32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

// No image id, no colour map, origin 0, 0 at the bottom left.
void putHeader(uint8_t* out, const Image& image) {
  std::memset(out, 0, kHeaderBytes);
  const bool alpha = image.channels == 2 || image.channels == 4;
  out[2] = image.channels <= 2 ? kGrey : kTrueColour;
  putLittleEndian16(out + 12, image.width);
  putLittleEndian16(out + 14, image.height);
  out[16] = static_cast<uint8_t>(image.channels * 8);
  out[17] = alpha ? 8 : 0;  // alpha bits
}

// One row of texels as the file holds them: colour as BGR.
void putRow(uint8_t* out, const uint8_t* row, size_t width, size_t channels) {
  if (channels <= 2) {
    std::memcpy(out, row, width * channels);
    return;
  }
  for (size_t x = 0; x < width; ++x, out += channels, row += channels) {
    out[0] = row[2];
    out[1] = row[1];
    out[2] = row[0];
    if (channels == 4) out[3] = row[3];
  }
}

}  // namespace

bool EncodedTga::encode(const Image& image) {
  bytes_.reset();
  size_ = 0;
  if (image.width > kMaxSide || image.height > kMaxSide) return false;
  const size_t channels = static_cast<size_t>(image.channels);
  const size_t width = static_cast<size_t>(image.width);
  const size_t height = static_cast<size_t>(image.height);
  const size_t rowBytes = width * channels;
  size_ = kHeaderBytes + rowBytes * height;
  // Filled whole before it is read: not zeroed first.
  bytes_.reset(new (std::nothrow) uint8_t[size_]);
  if (bytes_ == nullptr) {
    size_ = 0;
    return false;
  }
  putHeader(bytes_.get(), image);
  uint8_t* out = bytes_.get() + kHeaderBytes;
  for (size_t y = height; y-- > 0; out += rowBytes)
    putRow(out, image.pixels.data() + y * rowBytes, width, channels);
  return true;
}

}  // namespace fw
