// Whole-file reads on POSIX descriptors, which size the file through its
// open descriptor before they read, whole-file writes through a prepared
// file (core/prepared_file.cpp), and renames that never replace, also on
// file systems without hard links.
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
#include "core/stop_signals.h"
#include "core/temp_files.h"

namespace fw {

namespace {

std::error_code errorCode(int error) {
  return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

std::error_code lastError() {
  return errorCode(errno);
}

// Whether a failed link says that the file system has no hard links (FAT
// and exFAT, also through FUSE), rather than why this link failed.
bool lacksHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// The permission bits a reservation of from's new name is created with:
// those of the file that takes its place.
mode_t finalMode(const std::filesystem::path& from) {
  struct stat info {};
  return ::lstat(from.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_mode & 07777 : 0600;
}

// Takes the name by an exclusive create of an empty file: 0, else the
// errno. A reservation whose close fails is removed again: an empty file
// under the name would pass for the file that was to go there.
int reserveName(const char* name, mode_t mode) {
  FileDescriptor reservation(
      ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
  if (!reservation.isOpen()) return errno;
  const int error = reservation.close();
  if (error != 0) ::unlink(name);
  return error;
}

// Where neither a no-replace rename nor a link works: to's name is taken by
// an exclusive create, which fails on any entry of the name, and from is
// renamed over that empty reservation. The reservation is recorded like a
// temporary file and both steps run in one StopDeferral section, so a stop
// leaves either from under its old name or the file under its new one,
// never the empty reservation: a stop waits for the section however long
// the rename takes, and the record is forgotten in it, so the name is never
// removed once the rename has made it the file's. Returns 0 or the errno.
int renameOverReservation(const std::filesystem::path& from, const std::filesystem::path& to) {
  const mode_t mode = finalMode(from);
  const StopDeferral section;
  int record = -1;
  int error = createRecorded(
      to.c_str(), [mode](const char* name) { return reserveName(name, mode); }, record);
  if (error != 0) return error;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = errno;
    ::unlink(to.c_str());
  }
  forgetTemporaryFile(record);
  return error;
}

// Opens and sizes the file as readFileBytes says, then reads it whole into
// the room that room(size) gives. Returns the count of bytes read.
template <typename Room>
size_t readWhole(const std::filesystem::path& path, uint64_t maxBytes, Room room) {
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
  const ssize_t got = file.readAll(room(static_cast<size_t>(size)), static_cast<size_t>(size));
  if (got < 0) throwWithReason(failure, errno);
  return static_cast<size_t>(got);
}

}  // namespace

std::error_code renameWithoutReplacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return lastError();
  if (::link(from.c_str(), to.c_str()) == 0) {
    // Both names hold the file now; a name left behind loses nothing.
    ::unlink(from.c_str());
    return {};
  }
  if (!lacksHardLinks(errno)) return lastError();
  return errorCode(renameOverReservation(from, to));
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path, uint64_t maxBytes) {
  std::vector<uint8_t> bytes;
  bytes.resize(readWhole(path, maxBytes, [&bytes](size_t size) {
    bytes.resize(size);
    return bytes.data();
  }));
  return bytes;
}

FileContents readFileContents(const std::filesystem::path& path, uint64_t maxBytes) {
  FileContents contents;
  contents.size = readWhole(path, maxBytes, [&contents](size_t size) {
    // Read over before it is used: not zeroed first.
    contents.bytes.reset(new uint8_t[size]);
    return contents.bytes.get();
  });
  return contents;
}

bool writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                    WriteMode mode) {
  return prepareFileBytes(path, bytes, mode).place();
}

}  // namespace fw
