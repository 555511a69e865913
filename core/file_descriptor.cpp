/*
 * Wraps a POSIX descriptor in loops that retry interrupted calls and report 0 or an errno instead
 * of throwing.
 */
#include "core/file_descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace fw {

FileDescriptor::~FileDescriptor() {
  close();
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::writeAll(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    // An interrupted write is retried, while a partial one advances the data and loops for the
    // rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write of nothing for a nonzero size would loop forever, so it counts as an I/O error.
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

ssize_t FileDescriptor::readAll(uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file returns the bytes read so far, fewer than size.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int FileDescriptor::sync() {
  return ::fsync(fd_) == 0 ? 0 : errno;
}

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  // fd_ becomes -1 before the close runs, so a later close or the destructor never closes it
  // twice, even when this close fails.
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

void throwWithReason(const std::string& text, int error) {
  throw std::system_error(error, std::generic_category(), text);
}

}  // namespace fw
