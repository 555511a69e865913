// Whole-file writes in two steps. The bytes go to an unnamed file
// (O_TMPFILE) in the target's folder, which no stop can leave behind: it
// vanishes with its descriptor. Placing links it in: by the target's name
// when nothing may be replaced, else by a temporary name then renamed over
// the target. Where the file system has no unnamed files the bytes go to a
// named temporary file instead. Every step that creates or removes a
// temporary name runs in a StopDeferral section and records the name, so a
// stop by a signal removes it (core/stop_signals.h).
#include "core/prepared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "core/image_files.h"
#include "core/parent_folder.h"
#include "core/stop_signals.h"
#include "core/temp_files.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxNameInTemporary = 200;
constexpr int kNameAttempts = 100;
constexpr size_t kMaxCounterDigits = 24;
constexpr size_t kWriteChunkBytes = size_t{1} << 18;

std::atomic<unsigned> temporaryCounter{0};

// Names of temporary files beside a target, ".<name>.tmp<pid>-<n>" with n
// counting over the process, so that this process never uses a name twice.
// The room for every name is taken up front: a name is made inside a
// StopDeferral section, where nothing allocates.
class TemporaryName {
 public:
  explicit TemporaryName(const fs::path& target) {
    // The target's name goes into the temporary's only while the result
    // stays well inside the file system's name limit.
    const std::string name = target.filename().string();
    const std::string stem = "." + (name.size() <= kMaxNameInTemporary ? name : "brindlemoor") +
                             ".tmp" + std::to_string(::getpid()) + "-";
    text_ = (target.parent_path() / stem).native();
    stemSize_ = text_.size();
    text_.reserve(stemSize_ + kMaxCounterDigits);
  }

  const char* next() {
    char digits[kMaxCounterDigits];
    char* end = std::to_chars(digits, digits + sizeof digits, temporaryCounter++).ptr;
    text_.resize(stemSize_);
    text_.append(digits, static_cast<size_t>(end - digits));
    return text_.c_str();
  }

  const char* current() const { return text_.c_str(); }

 private:
  std::string text_;
  size_t stemSize_ = 0;
};

// Creates a fresh temporary name beside the target with create(name),
// which returns 0 or the errno, recording the name first (createRecorded).
// Call inside a StopDeferral section. Returns 0 with the record set, or the
// errno.
template <typename Create>
int createFreshName(TemporaryName& names, Create create, int& record) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int error = createRecorded(names.next(), create, record);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// The name under /proc by which an unnamed file is linked into a folder.
struct DescriptorPath {
  explicit DescriptorPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
  char text[32];
};

int linkDescriptor(const DescriptorPath& source, const char* name) {
  return ::linkat(AT_FDCWD, source.text, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The errors of an O_TMPFILE open on a system or file system without
// unnamed files.
bool lacksUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Opens an unnamed file in the folder: 0, else the errno. One that could
// not be linked in, without /proc, counts as unsupported.
int openUnnamed(const fs::path& folder, FileDescriptor& file) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file = FileDescriptor(fd);
  if (::access(DescriptorPath(file.fd()).text, F_OK) == 0) return 0;
  file.close();
  return EOPNOTSUPP;
}

// Creates and records a new temporary file beside the target, open for
// writing: 0, else the errno.
int createTemporary(const fs::path& target, RecordedFile& file, fs::path& path, int& record) {
  TemporaryName names(target);
  int error = 0;
  {
    StopDeferral section;
    FileDescriptor created;
    error = createFreshName(
        names,
        [&created](const char* name) {
          created = FileDescriptor(::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
          return created.isOpen() ? 0 : errno;
        },
        record);
    if (error == 0) file = RecordedFile(record, std::move(created));
  }
  if (error == 0) path = names.current();
  return error;
}

// Writes the pieces one after another, a chunk at a time, looking for a
// stop between chunks: a file being written when a stop begins is closed
// soon, even on a slow disk, and a stop waits for that (core/temp_files.h).
// 0, else the errno; ECANCELED once a stop has begun, unless inside a
// section.
int writePieces(FileDescriptor& file, const std::vector<ByteRange>& pieces) {
  for (const ByteRange& piece : pieces)
    for (size_t done = 0; done < piece.size; done += kWriteChunkBytes) {
      if (stopInterruptsThisThread()) return ECANCELED;
      const size_t size = std::min(kWriteChunkBytes, piece.size - done);
      if (const int error = file.writeAll(piece.data + done, size)) return error;
    }
  return 0;
}

// Opens the folder that holds the target, to be flushed once the file's
// name is in it: 0, else the errno. A folder that may be written but not
// read (EACCES) cannot be opened to be flushed and is left unopened.
int openFolder(const fs::path& target, std::shared_ptr<FileDescriptor>& folder) {
  FileDescriptor opened(::open(parentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.isOpen()) return errno == EACCES ? 0 : errno;
  folder = std::make_shared<FileDescriptor>(std::move(opened));
  return 0;
}

// Flushes the folder's entries to the disk, so that a name just placed in
// it survives a power cut: 0, else the errno. A file system that cannot
// flush a folder (EINVAL) has nothing to flush.
int syncFolder(FileDescriptor* folder) {
  if (folder == nullptr) return 0;
  const int error = folder->sync();
  return error == EINVAL ? 0 : error;
}

}  // namespace

// A folder already held is found by the identity of the target's folder,
// so that it is opened only once for the group.
int FolderFlushes::open(const fs::path& target, size_t& folder) {
  struct stat info {};
  if (::stat(parentFolder(target).c_str(), &info) == 0) {
    folder = heldFolder(info.st_dev, info.st_ino);
    if (folder < folders_.size()) {
      folders_[folder].flushed = false;
      return 0;
    }
  }
  Folder opened;
  if (const int error = openFolder(target, opened.descriptor)) return error;
  if (opened.descriptor && ::fstat(opened.descriptor->fd(), &info) == 0) {
    opened.device = info.st_dev;
    opened.inode = info.st_ino;
  }
  folder = folders_.size();
  folders_.push_back(std::move(opened));
  return 0;
}

size_t FolderFlushes::heldFolder(dev_t device, ino_t inode) const {
  size_t folder = 0;
  for (; folder < folders_.size(); ++folder) {
    const Folder& held = folders_[folder];
    if (held.descriptor && held.device == device && held.inode == inode) break;
  }
  return folder;
}

namespace {

// Room for `more` elements beyond the size, growing as push_back would.
template <typename T>
void reserveMore(std::vector<T>& items, size_t more) {
  if (items.capacity() - items.size() < more)
    items.reserve(std::max(items.size() + more, 2 * items.capacity()));
}

}  // namespace

// The room for everything taken is made first; what follows only moves.
void FolderFlushes::takeOver(FolderFlushes& other) {
  std::vector<size_t> taken(other.folders_.size());
  std::vector<Folder> shared;
  shared.reserve(other.folders_.size());
  reserveMore(folders_, other.folders_.size());
  reserveMore(targets_, other.targets_.size());
  for (size_t i = 0; i < other.folders_.size(); ++i) {
    Folder& folder = other.folders_[i];
    taken[i] = folder.descriptor ? heldFolder(folder.device, folder.inode) : folders_.size();
    if (taken[i] == folders_.size()) {
      folders_.push_back(std::move(folder));
      continue;
    }
    folders_[taken[i]].flushed = folders_[taken[i]].flushed && folder.flushed;
    shared.push_back(std::move(folder));
  }
  for (auto& [target, folder] : other.targets_)
    targets_.emplace_back(std::move(target), taken[folder]);
  other.folders_ = std::move(shared);
  other.targets_.clear();
}

// The room is made first; without memory for it nothing is shared, and the
// files open their folders themselves.
void FolderFlushes::share(const FolderFlushes& other) noexcept {
  try {
    folders_.reserve(folders_.size() + other.folders_.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  for (const Folder& folder : other.folders_)
    if (folder.descriptor && heldFolder(folder.device, folder.inode) == folders_.size())
      folders_.push_back({folder.descriptor, folder.device, folder.inode, true, 0});
}

void FolderFlushes::placed(const fs::path& target, size_t folder) {
  targets_.emplace_back(target, folder);
}

void FolderFlushes::forgetLastPlaced() {
  targets_.pop_back();
}

void FolderFlushes::flush() {
  for (Folder& folder : folders_) {
    if (folder.flushed) continue;
    folder.error = syncFolder(folder.descriptor.get());
    folder.flushed = true;
  }
}

void FolderFlushes::check(const fs::path& target) const {
  if (const int failure = error(target))
    throwWithReason("failed writing " + quotedPath(target), failure);
}

int FolderFlushes::error(const fs::path& target) const noexcept {
  for (auto placed = targets_.rbegin(); placed != targets_.rend(); ++placed)
    if (placed->first == target) return folders_[placed->second].error;
  return 0;
}

PreparedFile::~PreparedFile() {
  discard();
}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : target_(std::move(other.target_)),
      mode_(other.mode_),
      unnamed_(std::move(other.unnamed_)),
      temporary_(std::exchange(other.temporary_, {})),
      record_(std::exchange(other.record_, -1)) {}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    mode_ = other.mode_;
    unnamed_ = std::move(other.unnamed_);
    temporary_ = std::exchange(other.temporary_, {});
    record_ = std::exchange(other.record_, -1);
  }
  return *this;
}

void PreparedFile::discard() {
  unnamed_.close();
  if (temporary_.empty()) return;
  {
    StopDeferral section;
    ::unlink(temporary_.c_str());
    forgetTemporaryFile(record_);
  }
  record_ = -1;
  temporary_.clear();
}

bool PreparedFile::place() {
  const StopDeferral placing;
  FolderFlushes flushes;
  if (!place(flushes)) return false;
  flushes.flush();
  flushes.check(target_);
  return true;
}

bool PreparedFile::place(FolderFlushes& flushes) {
  if (empty()) return false;
  const StopDeferral placing;
  const std::string failure = "failed writing " + quotedPath(target_);
  size_t folder = 0;
  int error = flushes.open(target_, folder);
  if (error != 0) {
    discard();
    throwWithReason(failure, error);
  }
  // The file's entry goes first, so that nothing is left to allocate once
  // the file is in place.
  flushes.placed(target_, folder);
  error = unnamed_.isOpen() ? placeUnnamed() : placeTemporary();
  if (error != 0) flushes.forgetLastPlaced();
  if (error == EEXIST && mode_ == WriteMode::KeepExisting) return false;
  if (error != 0) throwWithReason(failure, error);
  return true;
}

int PreparedFile::placeUnnamed() {
  const DescriptorPath source(unnamed_.fd());
  int error = 0;
  if (mode_ == WriteMode::KeepExisting) {
    // The link fails on any entry of the name.
    error = linkDescriptor(source, target_.c_str());
  } else {
    TemporaryName names(target_);
    StopDeferral section;
    int record = -1;
    error = createFreshName(
        names, [&source](const char* name) { return linkDescriptor(source, name); }, record);
    if (error == 0) {
      if (::rename(names.current(), target_.c_str()) != 0) {
        error = errno;
        ::unlink(names.current());
      }
      forgetTemporaryFile(record);
    }
  }
  unnamed_.close();
  return error;
}

int PreparedFile::placeTemporary() {
  int error = 0;
  {
    StopDeferral section;
    if (mode_ == WriteMode::KeepExisting)
      error = renameWithoutReplacing(temporary_, target_).value();
    else if (::rename(temporary_.c_str(), target_.c_str()) != 0)
      error = errno;
    if (error != 0) ::unlink(temporary_.c_str());
    forgetTemporaryFile(record_);
  }
  record_ = -1;
  temporary_.clear();
  return error;
}

PreparedFile prepareFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes,
                              WriteMode mode) {
  return prepareFilePieces(path, {ByteRange{bytes.data(), bytes.size()}}, mode);
}

PreparedFile prepareFilePieces(const fs::path& path, const std::vector<ByteRange>& pieces,
                               WriteMode mode) {
  const std::string cannotOpen = "cannot open " + quotedPath(path) + " for writing";
  // The entry itself, not what a link there points to.
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && mode == WriteMode::KeepExisting) return PreparedFile();
  const bool regular = exists && S_ISREG(existing.st_mode);
  // A file that may not be written is refused, as opening it for writing
  // would refuse it; its replacement keeps its permissions.
  if (regular && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    throwWithReason(cannotOpen, errno);
  PreparedFile prepared;
  prepared.target_ = path;
  prepared.mode_ = mode;
  RecordedFile named;
  int error = openUnnamed(parentFolder(path), prepared.unnamed_);
  if (lacksUnnamedFiles(error))
    error = createTemporary(path, named, prepared.temporary_, prepared.record_);
  if (error != 0) throwWithReason(cannotOpen, error);
  FileDescriptor& file = prepared.unnamed_.isOpen() ? prepared.unnamed_ : named.file();
  if (regular) ::fchmod(file.fd(), existing.st_mode & 07777);
  error = writePieces(file, pieces);
  if (error == 0) error = file.sync();
  const int closeError = named.close();
  if (error == 0) error = closeError;
  // A failure discards the file with the PreparedFile.
  if (error != 0) throwWithReason("failed writing " + quotedPath(path), error);
  return prepared;
}

}  // namespace fw
