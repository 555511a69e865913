#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/file_descriptor.h"

namespace fw {

// Whether a write may replace an entry of the target's name.
enum class WriteMode { Replace, KeepExisting };

// The folders that files are put in place in together, each flushed once
// for all of them: a group of small files costs one flush per folder
// instead of one per file. A folder is told apart by its device and inode,
// whatever path leads to it.
class FolderFlushes {
 public:
  // Flushes each folder that took a file since the last flush, once, so
  // that the names placed in it outlast a power cut. A file system that
  // cannot flush a folder (EINVAL) has nothing to flush.
  void flush();

  // Throws std::system_error "failed writing 'P': " and the system's
  // reason when the flush of the folder that the file placed as target
  // went into failed; the file is in place, but its name may not outlast a
  // power cut.
  void check(const std::filesystem::path& target) const;
  // The same as the errno of that flush, 0 when it passed.
  int error(const std::filesystem::path& target) const noexcept;

  // Takes over the other's folders and the files placed into them, so
  // that one flush serves both; a folder that both hold stays with the
  // other, whose hold on it ends with it. It takes all or, when it cannot
  // (no memory), throws and changes neither.
  void takeOver(FolderFlushes& other);

  // Holds the other's open folders that it does not hold yet, as flushed,
  // sharing their descriptors: a file put in place into one of them from
  // now on opens no descriptor of its own. Without memory for them it
  // shares none.
  void share(const FolderFlushes& other) noexcept;

 private:
  friend class PreparedFile;

  struct Folder {
    // Shared with the flushes that share the folder; none when the folder
    // may not be read.
    std::shared_ptr<FileDescriptor> descriptor;
    dev_t device = 0;
    ino_t inode = 0;
    bool flushed = false;
    int error = 0;  // of its flush
  };

  // Opens the folder that will hold the target, or takes the one already
  // open, and sets its index: 0, else the errno.
  int open(const std::filesystem::path& target, size_t& folder);
  // The open folder held of that identity, else folders_.size().
  size_t heldFolder(dev_t device, ino_t inode) const;
  // The file about to be put in place as the target, into that folder;
  // forgotten when it is not put in place after all.
  void placed(const std::filesystem::path& target, size_t folder);
  void forgetLastPlaced();

  std::vector<Folder> folders_;
  // Each file placed, by its target, with its folder's index.
  std::vector<std::pair<std::filesystem::path, size_t>> targets_;
};

// A file's bytes written and flushed to the disk but not yet in place: an
// unnamed file in the target's folder, or, where the file system has none,
// a temporary file beside the target that a stop by a signal removes
// (core/stop_signals.h). Destroying it before place() discards it and
// leaves nothing on disk. Move-only.
class PreparedFile {
 public:
  // Holds nothing: place() returns false.
  PreparedFile() = default;
  ~PreparedFile();
  PreparedFile(PreparedFile&& other) noexcept;
  PreparedFile& operator=(PreparedFile&& other) noexcept;
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;

  // Nothing to place: KeepExisting met an entry of the name when the file
  // was prepared, or it has been placed or moved from.
  bool empty() const { return !unnamed_.isOpen() && temporary_.empty(); }

  // Puts the file in place of the target, as writeFileBytes does, flushes
  // the target's folder so that the name is on the disk before this
  // returns, and then holds nothing. Returns false, and writes nothing, when
  // it is empty or KeepExisting meets an entry of the name at that moment.
  // Throws std::system_error "failed writing 'P': " and the system's reason;
  // when only the folder's flush failed the file is in place, but its name
  // may not outlast a power cut. Where the file replaces an entry, it lies
  // under a temporary name beside the target for the moment between two
  // system calls. The place and the flush run in a StopDeferral section
  // (core/stop_signals.h): a stop lets them finish however long the disk
  // takes, and one that has begun before lets nothing be placed.
  bool place();

  // The same, leaving the flush of the target's folder to the group: the
  // file is reported placed only once flushes.flush() and
  // flushes.check(target) have passed, which the caller runs in the same
  // StopDeferral section. Throws, as place() does, when the file could not
  // be put in place.
  bool place(FolderFlushes& flushes);

 private:
  friend PreparedFile prepareFilePieces(const std::filesystem::path& path,
                                        const std::vector<ByteRange>& pieces, WriteMode mode);
  void discard();
  int placeUnnamed();
  int placeTemporary();

  std::filesystem::path target_;
  WriteMode mode_ = WriteMode::Replace;
  FileDescriptor unnamed_;           // the unnamed file, open until placed
  std::filesystem::path temporary_;  // or the named temporary file
  int record_ = -1;                  // its record in core/temp_files.h
};

// Writes the bytes to a file in the target's folder and flushes it, ready
// to be put in place. The checks and failures are those of writeFileBytes
// up to the place: with KeepExisting an entry of the name that exists now
// gives an empty PreparedFile. Throws std::system_error "cannot open 'P'
// for writing: " or "failed writing 'P': " and the system's reason; a
// failure leaves nothing on disk.
PreparedFile prepareFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                              WriteMode mode = WriteMode::Replace);

// The same with the file's bytes in pieces, written one after another
// where they lie (an encoded image's headers and data).
PreparedFile prepareFilePieces(const std::filesystem::path& path,
                               const std::vector<ByteRange>& pieces,
                               WriteMode mode = WriteMode::Replace);

}  // namespace fw
