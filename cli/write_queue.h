#pragma once

// The files whose maps are encoded and written on worker threads while the
// GL thread goes on. Each worker puts its file's maps in place as soon as
// they are written; the folders are flushed once for a group of files
// (cli/write_group.h), and then their lines follow, oldest file first.

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include "cli/batch_report.h"
#include "cli/map_generation.h"
#include "cli/open_file_budget.h"
#include "cli/task_pool.h"
#include "cli/write_group.h"
#include "core/stop_signals.h"
#include "game/export_plan.h"
#include "game/folder_index.h"

namespace fwrun {

class WriteQueue {
 public:
  // The writers look at the folders through the index, which outlives the
  // queue's work; at most so many writes are in flight. A stop by a signal
  // meanwhile flushes the folders of the maps in place and prints their
  // lines before it ends the process.
  WriteQueue(BatchReport& report, fy::FolderIndex& folders, WritesInFlight writesInFlight);

  // Queues the encoding and writing of one file's maps; when too many files
  // are in flight, the oldest are finished first. The lines said from now
  // on wait for this file's.
  void push(TaskPool& pool, ExportPlan plan, MapImages maps, bool overwrite,
            const std::string& name, int64_t texels);
  // Flushes the folders of the maps in place and prints their lines, once
  // they are enough to be worth a folder flush.
  void finishReady();
  void finishAll();

 private:
  // A file's write on a worker.
  struct Write {
    uint64_t file = 0;
    std::future<void> done;
  };

  // Drops the writes that have ended: their maps are in place.
  void forgetEnded();
  void end(Write& write) noexcept;
  void makeRoom();
  void flushAndReport() noexcept;

  fy::FolderIndex& folders_;
  WritesInFlight writesInFlight_;
  WriteGroup group_;
  // The files' writes in progress on the workers, oldest first.
  std::deque<Write> writing_;
  int64_t lastTexels_ = 0;  // of the last file whose lines are out
  // Last: withdrawn before the group goes.
  fw::StopCompletion completion_;
};

}  // namespace fwrun
