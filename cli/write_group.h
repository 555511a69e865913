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
//
// No error on any thread leaves a file where nothing ends it. Every file
// started stays in files_ until its lines are out, and its state says what
// ends it:
//   Writing  its write is in flight (the queue holds it): place() moves it
//            on, or fail() once the write ended in an error;
//   Placed   it is in placed_: the next flushPlaced() makes it Flushed;
//   Flushed  report() prints its lines once the files before it are out.
// The steps that move a file on (place() with its hand-over or the
// fallback when the group cannot take the file, fail(), flushPlaced() and
// report()) throw nothing: each changes the file's state before anything
// that allocates, and whatever allocates is caught for that file alone.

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
             fy::FolderIndex& folders) noexcept;

  // A file whose write ended in an error before its maps were handed to
  // the group: the error is its failure. Nothing for a file whose lines
  // are out already (a stop printed them).
  void fail(uint64_t file, const char* failure) noexcept;

  // The files in place whose folders wait for their flush.
  struct Held {
    size_t files = 0;
    int64_t texels = 0;
  };
  Held held() const;
  // The files started whose lines are not out yet.
  size_t unreported() const;

  // Flushes the folders of the files in place and prints the lines of the
  // oldest files whose folders are flushed. lastTexels is the size of the
  // last file whose lines were out, and becomes that of the last one now;
  // whether a file of another size was among them.
  bool flushAndReport(int64_t& lastTexels) noexcept;

  // A stop's completion: the flush of the folders of every file in place,
  // then, on another thread, the lines of every file started before it,
  // none for a file whose maps were still being written.
  void flushForAStop() noexcept;
  void reportForAStop() noexcept;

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
  // Takes the file's maps and their folders' flush into the group's;
  // false, changing nothing, when there is no memory for that.
  bool handOver(uint64_t file, std::vector<PreparedExport>& maps, std::string& failure,
                fw::FolderFlushes& flushes) noexcept;
  // The group could not take the file: its writer flushes its folders.
  void settleHere(uint64_t file, std::vector<PreparedExport> maps, std::string failure,
                  fw::FolderFlushes& flushes) noexcept;
  void flushPlaced() noexcept;
  // Prints the lines of the oldest files, while they are flushed or, at a
  // stop, until the last file started before it.
  bool report(bool stopping, int64_t& lastTexels) noexcept;
  void sayLines(const File& file) noexcept;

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
