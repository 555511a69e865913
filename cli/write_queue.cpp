#include "cli/write_queue.h"

#include <malloc.h>

#include <chrono>
#include <exception>

#include "core/stop_signals.h"
#include "game/folder_index.h"

namespace fwrun {

// Files whose maps wait for encoding; each holds its maps in memory.
static constexpr size_t kWritesInFlight = 3;

void WriteQueue::push(TaskPool& pool, ExportPlan plan, MapImages maps, bool overwrite,
                      const std::string& name, int64_t texels) {
  if (writes_.size() >= kWritesInFlight) finishOldest();
  writes_.push_back({name,
                     pool.submit([plan = std::move(plan), maps = std::move(maps), overwrite,
                                  &folders = folders_] {
                       return prepareExport(plan, maps.view(), overwrite, folders);
                     }),
                     texels});
  report_.holdLines();
}

void WriteQueue::finishReady() {
  while (!writes_.empty() &&
         writes_.front().results.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    finishOldest();
}

void WriteQueue::finishAll() {
  while (!writes_.empty()) finishOldest();
}

void WriteQueue::finishOldest() {
  PendingWrite& oldest = writes_.front();
  try {
    placeAll(oldest.results.get());
  } catch (const std::exception& e) {
    report_.failNow(oldest.name + ": " + e.what());
  }
  report_.releaseLines();
  const int64_t texels = oldest.texels;
  writes_.pop_front();
  // The file's large buffers are free now. After a change of size their
  // pages are handed back, which keeps a long batch of mixed sizes from
  // growing on freed but split memory; files of one size reuse them warm.
  if (texels != lastTexels_) malloc_trim(0);
  lastTexels_ = texels;
}

// Puts a file's maps in place one by one, each followed at once by its
// line: a stop by a signal waits for both, so a log names every map on
// disk.
void WriteQueue::placeAll(std::vector<PreparedExport> prepared) {
  for (PreparedExport& file : prepared) {
    const fw::StopDeferral placingAndReporting;
    report_.placed(placeExport(file, folders_));
  }
}

}  // namespace fwrun
