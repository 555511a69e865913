#pragma once

// The temporary files that whole-file writes of this process hold under a
// name, kept where a stop by a signal can find them without locks: a
// process stopped by a signal removes them on its way out instead of
// leaving full-size hidden files beside the files it was writing.
//
// A name is recorded before the step that creates it and forgotten after
// the step that renames or removes it, both inside one StopDeferral section
// (core/stop_signals.h), so the stop, which removes them once no thread is
// inside a section's disk steps, finds every name that exists and no other.
// A record also says whether its file is still open for writing: the stop
// removes no name while its file is open, as some file systems (FAT through
// FUSE) damage the disk when an open file loses its name.

#include <limits.h>

#include <cerrno>
#include <cstring>

#include "core/file_descriptor.h"

namespace fw {

// Records the path of a temporary file about to be created. Returns the
// record's slot, or -1 when the path does not fit a slot (it is too long
// for the system to create anyway) or every slot is taken; a name that is
// not recorded must not be created. A thread may hold several records.
int recordTemporaryFile(const char* path);

// Gives the slot back once its file has been renamed or removed. -1 does
// nothing.
void forgetTemporaryFile(int slot);

// Records the path, then creates its entry with create(path), which returns
// 0 or the errno; the record is given back when the create fails. Call
// inside a StopDeferral section. Returns 0 with the record's slot set, or
// the errno: ENAMETOOLONG or EMFILE for a path that cannot be recorded,
// which is then not created.
template <typename Create>
int createRecorded(const char* path, Create create, int& record) {
  record = recordTemporaryFile(path);
  if (record < 0) return std::strlen(path) >= PATH_MAX ? ENAMETOOLONG : EMFILE;
  const int error = create(path);
  if (error == 0) return 0;
  forgetTemporaryFile(record);
  record = -1;
  return error;
}

// A recorded temporary file open for writing. Its record says so until it
// is closed, by close() or on destruction. Move-only.
class RecordedFile {
 public:
  RecordedFile() = default;
  // Takes the descriptor of the recorded file; call in the section that
  // created it.
  RecordedFile(int slot, FileDescriptor file);
  ~RecordedFile() { close(); }
  RecordedFile(RecordedFile&& other) noexcept;
  RecordedFile& operator=(RecordedFile&& other) noexcept;
  RecordedFile(const RecordedFile&) = delete;
  RecordedFile& operator=(const RecordedFile&) = delete;

  FileDescriptor& file() { return file_; }
  // 0, or the close's errno.
  int close();

 private:
  int slot_ = -1;
  FileDescriptor file_;
};

// Waits until no recorded file is open (the threads writing them close
// them soon once a stop has begun, core/prepared_file.cpp), then removes
// every recorded temporary file. Async-signal-safe; once it has run,
// nothing more is recorded.
void removeRecordedTemporaryFiles();

}  // namespace fw
