#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace fy {

// Every byte of a regular file (links followed), read without newline
// translation; none when it is not a regular file or cannot be read whole.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path);

}  // namespace fy
