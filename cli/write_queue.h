#pragma once

// The files whose maps are encoded and written on worker threads while the
// GL thread goes on. The maps of the files ready at once are put in place
// together on the calling thread, each folder flushed once for all of them,
// and then their lines follow, oldest file first.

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
  // full, the oldest files are finished first. The lines said from now on
  // wait for this file's.
  void push(TaskPool& pool, ExportPlan plan, MapImages maps, bool overwrite,
            const std::string& name, int64_t texels);
  // Finishes the oldest files whose maps are ready, once they are enough
  // to be worth a folder flush.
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

  // A file's prepared maps, or why its encoding or writing failed.
  struct FinishedWrite {
    std::string name;
    std::vector<PreparedExport> prepared;
    std::string failure;
    int64_t texels = 0;
  };

  void finishOldest();
  void makeRoom();
  int64_t texelsOfFront(size_t count) const;
  static bool isReady(PendingWrite& write);
  // The number of files at the front whose maps are ready.
  size_t readyAtFront();
  void finishFront(size_t count);
  std::vector<FinishedWrite> takeFront(size_t count);
  void placeTogether(std::vector<FinishedWrite>& finished);
  size_t placeUntilAStop(std::vector<FinishedWrite>& finished, fw::FolderFlushes& flushes);
  void handBackMemory(const std::vector<FinishedWrite>& finished);

  BatchReport& report_;
  fy::FolderIndex& folders_;
  std::deque<PendingWrite> writes_;
  int64_t lastTexels_ = 0;  // of the last file whose writes finished
};

}  // namespace fwrun
