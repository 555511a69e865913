#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "core/image.h"

namespace fw {

// A path for messages: its UTF-8 text between single quotes.
std::string quotedPath(const std::filesystem::path& path);

// Largest accepted decoded image: per side and in texels (8192 x 8192),
// checked against the header before any pixel is decoded.
constexpr int32_t kMaxDecodedSide = 16384;
constexpr int64_t kMaxDecodedTexels = int64_t{1} << 26;
// Largest image file decoded.
constexpr uint64_t kMaxImageFileBytes = kMaxReadFileBytes;

// Decodes PNG (libspng), JPEG (libjpeg-turbo) or TGA (the core's own reader) bytes
// with the file's own channel count, top row first. Corrupt or truncated data is
// an error. Throws std::runtime_error "cannot decode 'label': reason", the
// reason "image too large (WxH)" beyond the limits above and "unknown image
// type" for bytes of no known format. Safe to call from several threads.
Image decodeImage(const uint8_t* data, size_t size, const std::string& label);
Image decodeImage(const std::vector<uint8_t>& bytes, const std::string& label);

// The file read whole (readFileContents, as readFileBytes reads it), then
// decodeImage with the UTF-8 path as the label.
Image loadImage(const std::filesystem::path& path);

// Validate the image (label "cannot save 'P'"), encode it in memory, then
// write it as writeFileBytes does, its pieces where the encoder left them
// (core/png_encoder.h, core/tga_encoder.h). TGA files are written without
// run-length compression.
// With WriteMode::KeepExisting false means an entry of the name existed and
// nothing was written.
void savePng(const std::filesystem::path& path, const Image& image);
void saveTga(const std::filesystem::path& path, const Image& image);
bool savePng(const std::filesystem::path& path, const Image& image, WriteMode mode);
bool saveTga(const std::filesystem::path& path, const Image& image, WriteMode mode);

// The same up to the place: validate, encode, then prepareFilePieces. The
// file is put in place by its place().
PreparedFile preparePng(const std::filesystem::path& path, const Image& image, WriteMode mode);
PreparedFile prepareTga(const std::filesystem::path& path, const Image& image, WriteMode mode);

}  // namespace fw
