#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image.h"

namespace fw {

// A path for messages: its UTF-8 text between single quotes.
std::string quotedPath(const std::filesystem::path& path);

// The whole file. Throws std::runtime_error "cannot open 'P'" when the path
// cannot be opened or read (a folder, a missing or unreadable file).
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);

// Replaces the file with the bytes: they go to a temporary file in the same
// folder, which is closed and then renamed over the target, so a failure
// never leaves a partial file where the old one stood. A file that may not
// be written is refused; a replaced file keeps its permissions, and through
// a link the linked file is replaced. Throws
// std::runtime_error "cannot open 'P' for writing" or "failed writing 'P'".
void writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Largest accepted decoded image: per side and in texels.
constexpr int32_t kMaxDecodedSide = 16384;
constexpr int64_t kMaxDecodedTexels = int64_t{1} << 28;

// Decodes PNG, JPEG or TGA bytes with the file's own channel count, top row
// first. Throws std::runtime_error "cannot decode 'label': reason".
Image decodeImage(const uint8_t* data, size_t size, const std::string& label);
Image decodeImage(const std::vector<uint8_t>& bytes, const std::string& label);

// readFileBytes, then decodeImage with the UTF-8 path as the label.
Image loadImage(const std::filesystem::path& path);

// Validate the image (label "cannot save 'P'"), encode it in memory, then
// writeFileBytes. TGA files are written without run-length compression.
void savePng(const std::filesystem::path& path, const Image& image);
void saveTga(const std::filesystem::path& path, const Image& image);

}  // namespace fw
