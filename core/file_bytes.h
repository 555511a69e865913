#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "core/prepared_file.h"

namespace fw {

// Largest file read whole: more than any image within the decode limits
// needs, far less than a machine's memory.
constexpr uint64_t kMaxReadFileBytes = uint64_t{1} << 30;
// Largest preset or settings file read: far more than any holds.
constexpr uint64_t kMaxTextFileBytes = uint64_t{16} << 20;

// The whole file. The file is sized before a byte is read. Throws
// std::runtime_error "cannot open 'P': " and the reason: the system's reason
// when the path cannot be opened or read (then as a std::system_error, as
// in "No such file or directory" or "Is a directory"), "not a regular file"
// for a device, pipe or socket, and "file too large (N bytes)" beyond
// maxBytes.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path,
                                   uint64_t maxBytes = kMaxReadFileBytes);

// A whole file's bytes in a buffer that is not zeroed before the file is
// read into it, unlike the vector readFileBytes fills.
struct FileContents {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

// The whole file as readFileBytes reads it, with its checks and failures,
// for a large file that is read only to be decoded.
FileContents readFileContents(const std::filesystem::path& path,
                              uint64_t maxBytes = kMaxReadFileBytes);

// Writes the bytes to a file in the target's folder, which is flushed and
// then put in place of the target (prepareFileBytes, then place(), which
// flushes the folder too before it returns), so a failure never leaves a
// partial file where the old one stood, and a stop by a signal leaves
// either the old file or the new one whole and no temporary file. The entry
// in the folder itself is replaced: a symbolic link there is replaced by
// the file and what it pointed to stays untouched. A regular file that may
// not be written is refused; a replaced one keeps its permissions. With
// KeepExisting the file never replaces anything: it returns false, and
// writes nothing, when an entry of the name exists at that moment (however
// it got there). Throws std::system_error (a std::runtime_error) "cannot
// open 'P' for writing: " or "failed writing 'P': " followed by the
// system's reason ("Permission denied", "No space left on device", "Is a
// directory", ...).
bool writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    WriteMode mode = WriteMode::Replace);

// Renames from to to without ever replacing an entry of to's name: in one
// step where the file system can, else by a hard link (which fails on an
// existing name) and the removal of from, else (FAT and exFAT, which have
// no hard links) by taking to's name with an exclusive create and renaming
// from over that empty file, which a stop by a signal never leaves behind.
// The file's bytes are not copied, so its size does not matter. Returns an
// empty error code when the file was renamed, else the error
// (std::errc::file_exists when an entry of the name exists).
std::error_code renameWithoutReplacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to);

}  // namespace fw
