#include "core/image_files.h"

#include <stb_image_write.h>

#include <climits>
#include <stdexcept>

namespace fw {

namespace {

namespace fs = std::filesystem;

void appendChunk(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Whether the encoder can represent the image: a TGA header holds each side
// in 16 bits, and the PNG encoder sizes its filtered rows (one filter byte
// per row) in an int.
bool encodable(const Image& image, bool png) {
  if (!png) return image.width <= 0xffff && image.height <= 0xffff;
  const int64_t rowBytes = int64_t{image.width} * image.channels + 1;
  return rowBytes * image.height <= INT_MAX;
}

std::vector<uint8_t> encode(const fs::path& path, const Image& image, bool png) {
  image.validate("cannot save " + quotedPath(path));
  std::vector<uint8_t> out;
  const bool fits = encodable(image, png);
  int ok = 0;
  if (fits && png) {
    ok = stbi_write_png_to_func(appendChunk, &out, image.width, image.height, image.channels,
                                image.pixels.data(), image.width * image.channels);
  } else if (fits) {
    // Set once: encoders run on several threads at a time.
    static const bool rleOff = (stbi_write_tga_with_rle = 0, true);
    (void)rleOff;
    ok = stbi_write_tga_to_func(appendChunk, &out, image.width, image.height, image.channels,
                                image.pixels.data());
  }
  if (ok == 0)
    throw std::runtime_error(
        std::string(png ? "cannot encode PNG for " : "cannot encode TGA for ") + quotedPath(path));
  return out;
}

}  // namespace

std::string quotedPath(const std::filesystem::path& path) {
  return "'" + toUtf8(path) + "'";
}

Image loadImage(const std::filesystem::path& path) {
  return decodeImage(readFileBytes(path, kMaxImageFileBytes), toUtf8(path));
}

void savePng(const std::filesystem::path& path, const Image& image) {
  writeFileBytes(path, encode(path, image, true));
}

void saveTga(const std::filesystem::path& path, const Image& image) {
  writeFileBytes(path, encode(path, image, false));
}

bool savePng(const std::filesystem::path& path, const Image& image, WriteMode mode) {
  return preparePng(path, image, mode).place();
}

bool saveTga(const std::filesystem::path& path, const Image& image, WriteMode mode) {
  return prepareTga(path, image, mode).place();
}

PreparedFile preparePng(const std::filesystem::path& path, const Image& image, WriteMode mode) {
  return prepareFileBytes(path, encode(path, image, true), mode);
}

PreparedFile prepareTga(const std::filesystem::path& path, const Image& image, WriteMode mode) {
  return prepareFileBytes(path, encode(path, image, false), mode);
}

}  // namespace fw
