// Whole-file reads and writes on POSIX descriptors: a read sizes the file
// through its open descriptor before it reads, and a write goes through a
// temporary file renamed into place.
#include "core/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/image_files.h"
#include "core/temp_files.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

// A file descriptor that is closed on scope exit unless closed before.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }

  // 0, or the errno of the write that failed.
  int writeAll(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return EIO;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return 0;
  }

  // Reads up to size bytes; fewer only at the end of the file. -1 on error.
  ssize_t readAll(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  // Flushes to the disk and closes; both must succeed. 0, or the errno of
  // the first step that failed.
  int syncAndClose() {
    const int synced = ::fsync(fd_) == 0 ? 0 : errno;
    const int closed = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return synced != 0 ? synced : closed;
  }

 private:
  int fd_;
};

constexpr size_t kMaxNameInTemporary = 200;

// Creates a new file beside the target with a name no other file has.
// Returns the descriptor (or -1) and sets tempPath.
int createTemporaryBeside(const fs::path& target, fs::path& tempPath) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.parent_path();
  // The target's name goes into the temporary's only while the result stays
  // well inside the file system's name limit.
  const std::string name = target.filename().string();
  const std::string stem =
      "." + (name.size() <= kMaxNameInTemporary ? name : std::string("brindlemoor")) + ".tmp" +
      std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder / (stem + "-" + std::to_string(counter++));
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Ours now: a stop by a signal removes it.
    if (fd >= 0) trackTemporaryFile(tempPath);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

// The temporary in place of the target: 0, or the errno of the failure
// (EEXIST when KeepExisting met an entry of the name).
int placeFile(const fs::path& from, const fs::path& to, WriteMode mode) {
  if (mode == WriteMode::KeepExisting) return renameWithoutReplacing(from, to).value();
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

[[noreturn]] void throwWithReason(const std::string& text, int error) {
  throw std::system_error(error, std::generic_category(), text);
}

}  // namespace

std::error_code renameWithoutReplacing(const fs::path& from, const fs::path& to) {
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
  OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info {};
  if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0) throwWithReason(failure, errno);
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
  const std::string cannotOpen = "cannot open " + quotedPath(path) + " for writing";
  // The entry itself, not what a link there points to.
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && mode == WriteMode::KeepExisting) return false;
  const bool regular = exists && S_ISREG(existing.st_mode);
  // A file that may not be written is refused, as opening it for writing
  // would refuse it; its replacement keeps its permissions.
  if (regular && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    throwWithReason(cannotOpen, errno);
  fs::path tempPath;
  OpenFile file(createTemporaryBeside(path, tempPath));
  if (file.fd() < 0) throwWithReason(cannotOpen, errno);
  if (regular) ::fchmod(file.fd(), existing.st_mode & 07777);
  int error = file.writeAll(bytes.data(), bytes.size());
  const int closeError = file.syncAndClose();
  if (error == 0) error = closeError;
  if (error == 0) error = placeFile(tempPath, path, mode);
  if (error != 0) {
    std::error_code ec;
    fs::remove(tempPath, ec);
  }
  if (error == EEXIST && mode == WriteMode::KeepExisting) return false;
  if (error != 0) throwWithReason("failed writing " + quotedPath(path), error);
  return true;
}

}  // namespace fw
