#pragma once

// The files whose maps are encoded and written on worker threads while the
// GL thread goes on. Each file's maps are put in place on the calling
// thread, oldest file first, each with its line.

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include "cli/batch_report.h"
#include "cli/map_generation.h"
#include "cli/task_pool.h"
#include "game/export_plan.h"
#include "game/export_writer.h"

namespace fwrun {

class WriteQueue {
 public:
  // The writers look at the folders through the index, which outlives the
  // queue's work.
  WriteQueue(BatchReport& report, fy::FolderIndex& folders) : report_(report), folders_(folders) {}

  // Queues the encoding and writing of one file's maps; when the queue is
  // full, the oldest file is finished first. The lines said from now on
  // wait for this file's.
  void push(TaskPool& pool, ExportPlan plan, MapImages maps, bool overwrite,
            const std::string& name, int64_t texels);
  // Finishes the oldest files whose maps are ready.
  void finishReady();
  void finishAll();

 private:
  // One file's encoding and writing on a worker. The worker leaves its
  // files to be put in place by this thread.
  struct PendingWrite {
    std::string name;
    std::future<std::vector<PreparedExport>> results;
    int64_t texels = 0;  // of the file's maps
  };

  void finishOldest();
  void placeAll(std::vector<PreparedExport> prepared);

  BatchReport& report_;
  fy::FolderIndex& folders_;
  std::deque<PendingWrite> writes_;
  int64_t lastTexels_ = 0;  // of the last file whose writes finished
};

}  // namespace fwrun
