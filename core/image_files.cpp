#include "core/image_files.h"

#include <climits>
#include <stdexcept>
#include <type_traits>

#include "core/png_encoder.h"
#include "core/tga_encoder.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

// The PNG encoder holds the filtered rows (a filter byte and the row's
// bytes each) in one buffer; images that would need more than INT_MAX bytes
// there, far beyond any map, are refused.
bool fitsPng(const Image& image) {
  const int64_t rowBytes = int64_t{image.width} * image.channels + 1;
  return rowBytes * image.height <= INT_MAX;
}

// Validates the image, then encodes it; the file is touched only after.
template <typename Encoded>
Encoded encode(const fs::path& path, const Image& image) {
  image.validate("cannot save " + quotedPath(path));
  constexpr bool png = std::is_same_v<Encoded, EncodedPng>;
  Encoded encoded;
  if ((png && !fitsPng(image)) || !encoded.encode(image))
    throw std::runtime_error(
        std::string(png ? "cannot encode PNG for " : "cannot encode TGA for ") + quotedPath(path));
  return encoded;
}

template <typename Encoded>
PreparedFile prepareEncoded(const fs::path& path, const Image& image, WriteMode mode) {
  return prepareFilePieces(path, encode<Encoded>(path, image).pieces(), mode);
}

}  // namespace

std::string quotedPath(const std::filesystem::path& path) {
  return "'" + toUtf8(path) + "'";
}

Image loadImage(const std::filesystem::path& path) {
  const FileContents file = readFileContents(path, kMaxImageFileBytes);
  return decodeImage(file.bytes.get(), file.size, toUtf8(path));
}

void savePng(const std::filesystem::path& path, const Image& image) {
  savePng(path, image, WriteMode::Replace);
}

void saveTga(const std::filesystem::path& path, const Image& image) {
  saveTga(path, image, WriteMode::Replace);
}

bool savePng(const std::filesystem::path& path, const Image& image, WriteMode mode) {
  return preparePng(path, image, mode).place();
}

bool saveTga(const std::filesystem::path& path, const Image& image, WriteMode mode) {
  return prepareTga(path, image, mode).place();
}

PreparedFile preparePng(const std::filesystem::path& path, const Image& image, WriteMode mode) {
  return prepareEncoded<EncodedPng>(path, image, mode);
}

PreparedFile prepareTga(const std::filesystem::path& path, const Image& image, WriteMode mode) {
  return prepareEncoded<EncodedTga>(path, image, mode);
}

}  // namespace fw
