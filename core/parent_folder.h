#pragma once

#include <filesystem>

namespace fw {

// The folder that holds a path's entry: its parent, or "." for a bare name,
// so that a listing or a stat always has a folder to work on.
inline std::filesystem::path parentFolder(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace fw
