#pragma once

#include <filesystem>

namespace fq {

// The folder that holds the running program (from /proc/self/exe); empty
// when it cannot be had, so callers fall back to the current directory.
std::filesystem::path programFolder();

}  // namespace fq
