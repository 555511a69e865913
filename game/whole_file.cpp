/*
 * Reads a file's bytes, turning a path that is not a regular file, or a std::runtime_error from
 * the read, into none.
 */
#include "game/whole_file.h"

#include <stdexcept>
#include <system_error>

#include "core/image_files.h"

namespace fy {

std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code form reports a missing or unreadable path as false instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  try {
    return fw::readFileBytes(path);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace fy
