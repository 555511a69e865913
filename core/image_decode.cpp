// fw::decodeImage: picks the decoder from the file's signature and names
// the data in every failure.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/image_decoders.h"
#include "core/image_files.h"

namespace fw {

namespace {

// PNG files open with these eight bytes; the checks below try PNG, then JPEG, then fall back to
// TGA.
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint8_t kJpegStart[] = {0xff, 0xd8};

template <size_t N>
bool startsWith(const uint8_t* data, size_t size, const uint8_t (&prefix)[N]) {
  // The size test comes first, so std::equal never reads past data; input shorter than the prefix
  // never matches.
  return size >= N && std::equal(prefix, prefix + N, data);
}

Image decodeByContent(const uint8_t* data, size_t size) {
  if (size > kMaxImageFileBytes) throw std::runtime_error("file too large");
  if (startsWith(data, size, kPngSignature)) return decodePng(data, size);
  if (startsWith(data, size, kJpegStart)) return decodeJpeg(data, size);
  // TGA has no signature, so every other input, including empty data, is handed to decodeTga.
  return decodeTga(data, size);
}

std::string dimensionsText(int64_t width, int64_t height) {
  return "(" + std::to_string(width) + "x" + std::to_string(height) + ")";
}

}  // namespace

void checkDecodedSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0)
    throw std::runtime_error("invalid image size " + dimensionsText(width, height));
  // The product is computed only once both sides are at most 16384, so it cannot overflow; 16384 x
  // 8192 passes the side test but its 2^27 texels exceed 2^26 and throw.
  if (width > kMaxDecodedSide || height > kMaxDecodedSide || width * height > kMaxDecodedTexels)
    throw std::runtime_error("image too large " + dimensionsText(width, height));
}

Image imageFromPixels(int32_t width, int32_t height, int32_t channels, PixelBytes&& pixels) {
  Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.pixels = std::move(pixels);
  // A size mismatch throws std::invalid_argument, which decodeImage's catch of std::runtime_error
  // does not relabel.
  image.validate("decoded image");
  return image;
}

Image decodeImage(const uint8_t* data, size_t size, const std::string& label) {
  try {
    return decodeByContent(data, size);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("cannot decode '" + label + "': " + e.what());
  }
}

Image decodeImage(const std::vector<uint8_t>& bytes, const std::string& label) {
  return decodeImage(bytes.data(), bytes.size(), label);
}

}  // namespace fw
