#pragma once

// The files of a batch from the start of their writing until their lines
// are out. The worker that wrote a file's maps puts them in place at once,
// which frees the descriptors they hold; the flush of their folders waits
// for a group worth it, one flush per folder for the whole group, and the
// lines of the files whose folders are flushed follow, oldest file first,
// each with the lines that waited for it. A stop by a signal finishes the
// group (fw::StopCompletion): it flushes the folders of the maps in place
// and prints their lines before it ends the process; the maps still being
// written are discarded.
//
// Safe to use from several threads. The lock is held only for moments and
// never while a thread enters a StopDeferral section, so a thread that a
// stop parks holds none of it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "cli/batch_report.h"
#include "core/prepared_file.h"
#include "game/export_writer.h"
#include "game/folder_index.h"

namespace fwrun {

class WriteGroup {
 public:
  explicit WriteGroup(BatchReport& report) : report_(report) {}

  // A file whose maps are being written; its number. The lines said from
  // now on wait for this file's.
  uint64_t start(const std::string& name, int64_t texels);

  // On the worker that wrote the file's maps: puts them in place and hands
  // them to the group, in one StopDeferral section, so that a stop which
  // lets the places finish finds them here. The failure, when not empty,
  // is why the file's writing failed.
  void place(uint64_t file, std::vector<PreparedExport> maps, std::string failure,
             fy::FolderIndex& folders);

  // A file whose writing ended in an error: the error is its failure, and
  // what of it the group has keeps its lines.
  void fail(uint64_t file, std::string failure);

  // The files in place whose folders wait for their flush.
  struct Held {
    size_t files = 0;
    int64_t texels = 0;
  };
  Held held() const;
  // The files started whose lines are not out yet.
  size_t unreported() const;

  // Flushes the folders of the files in place and prints the lines of the
  // oldest files whose folders are flushed; the texels of those files.
  std::vector<int64_t> flushAndReport();

  // A stop's completion: the flush of the folders of every file in place,
  // then, on another thread, the lines of every file started before it,
  // none for a file whose maps were still being written.
  void flushForAStop();
  void reportForAStop();

 private:
  enum class State { Writing, Placed, Flushed };

  struct File {
    std::string name;
    int64_t texels = 0;
    State state = State::Writing;
    std::vector<PreparedExport> maps;
    std::string failure;
  };

  File& at(uint64_t file) { return files_[file - firstFile_]; }
  void handOver(uint64_t file, std::vector<PreparedExport>& maps, std::string& failure,
                fw::FolderFlushes& flushes);
  // A file flushed by its own writer.
  void settle(uint64_t file, std::vector<PreparedExport> maps, std::string failure);
  void flushPlaced();
  // Prints the lines of the oldest files, while they are flushed or, at a
  // stop, until the last file started before it.
  std::vector<int64_t> report(bool stopping);
  void sayLines(const File& file);

  BatchReport& report_;
  mutable std::mutex mutex_;
  // Every file started whose lines are not out, oldest first; the first's
  // number.
  std::deque<File> files_;
  uint64_t firstFile_ = 0;
  // The files in place whose folders are not flushed yet, and their
  // texels; the folders the group holds, theirs among them.
  std::vector<uint64_t> placed_;
  int64_t placedTexels_ = 0;
  fw::FolderFlushes folders_;
  // The files started before a stop.
  uint64_t endAtStop_ = 0;
  // Taken while the lines of files are printed, so that two threads print
  // them in order.
  std::mutex printing_;
};

}  // namespace fwrun
