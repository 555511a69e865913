// Whole-file reads on POSIX descriptors, which size the file through its
// open descriptor before they read, whole-file writes through a prepared
// file (core/prepared_file.cpp), and renames that never replace.
#include "core/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/file_descriptor.h"
#include "core/image_files.h"

namespace fw {

namespace {

std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

}  // namespace

std::error_code renameWithoutReplacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return lastError();
  if (::link(from.c_str(), to.c_str()) != 0) return lastError();
  // Both names hold the file now; a name left behind loses nothing.
  ::unlink(from.c_str());
  return {};
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path, uint64_t maxBytes) {
  const std::string failure = "cannot open " + quotedPath(path);
  // Non-blocking, so that opening a pipe with no writer returns at once.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info {};
  if (!file.isOpen() || ::fstat(file.fd(), &info) != 0) throwWithReason(failure, errno);
  if (S_ISDIR(info.st_mode)) throwWithReason(failure, EISDIR);
  if (!S_ISREG(info.st_mode)) throw std::runtime_error(failure + ": not a regular file");
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size > maxBytes)
    throw std::runtime_error(failure + ": file too large (" + std::to_string(size) + " bytes)");
  // What the file holds when it was sized; a file growing meanwhile is not
  // followed.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const ssize_t got = file.readAll(bytes.data(), bytes.size());
  if (got < 0) throwWithReason(failure, errno);
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

bool writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    WriteMode mode) {
  return prepareFileBytes(path, bytes, mode).place();
}

}  // namespace fw
