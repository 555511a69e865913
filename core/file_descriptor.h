#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fw {

// Bytes held elsewhere, to be written.
struct ByteRange {
  const uint8_t* data;
  size_t size;
};

// A POSIX file descriptor, closed on destruction unless closed or released
// before. Move-only.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }

  // 0, or the errno of the write that failed.
  int writeAll(const uint8_t* data, size_t size);

  // Reads up to size bytes; fewer only at the end of the file. -1 on error.
  ssize_t readAll(uint8_t* data, size_t size);

  // Flushes the file to the disk: 0, or the errno.
  int sync();

  // Closes the descriptor: 0, or the errno of the close.
  int close();

 private:
  int fd_ = -1;
};

// Throws std::system_error with the text and the system's reason for the
// errno value.
[[noreturn]] void throwWithReason(const std::string& text, int error);

}  // namespace fw
