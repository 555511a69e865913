#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace fw {

// Largest file read whole: more than any image within the decode limits
// needs, far less than a machine's memory.
constexpr uint64_t kMaxReadFileBytes = uint64_t{1} << 30;
// Largest preset or settings file read: far more than any holds.
constexpr uint64_t kMaxTextFileBytes = uint64_t{16} << 20;

// The whole file. The file is sized before a byte is read. Throws
// std::runtime_error "cannot open 'P'" when the path cannot be opened or
// read (a folder, a missing or unreadable file), "cannot open 'P': not a
// regular file" for a device, pipe or socket, and "cannot open 'P': file
// too large (N bytes)" beyond maxBytes.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path,
                                   uint64_t maxBytes = kMaxReadFileBytes);

// Whether a write may replace an entry of the target's name.
enum class WriteMode { Replace, KeepExisting };

// Writes the bytes to a temporary file in the target's folder, which is
// closed and then renamed to the target, so a failure never leaves a
// partial file where the old one stood. The entry in the folder itself is
// replaced: a symbolic link there is replaced by the file and what it
// pointed to stays untouched. A regular file that may not be written is
// refused; a replaced one keeps its permissions. With KeepExisting the
// rename never replaces anything: it returns false, and writes nothing,
// when an entry of the name exists at that moment (however it got there).
// Throws std::runtime_error "cannot open 'P' for writing" or
// "failed writing 'P'".
bool writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    WriteMode mode = WriteMode::Replace);

}  // namespace fw
