#include "cli/write_queue.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "core/failure_text.h"

namespace fwrun {

// At most so many files from the start of their writing until their lines
// are out, the others in place and waiting for their group's flush; of
// them, the writes in flight (cli/open_file_budget.h) are those whose maps
// wait for encoding, each holding its maps in memory.
static constexpr size_t kMostWritesInFlight = 32;
// The folders of the files in place are flushed once the files hold this
// many texels (one 2048 x 2048 file): a folder flush can cost as much as
// writing a few small maps, so small files share one.
static constexpr int64_t kTexelsPerFlush = int64_t{4} << 20;

WriteQueue::WriteQueue(BatchReport& report, fy::FolderIndex& folders, WritesInFlight writesInFlight)
    : folders_(folders),
      writesInFlight_(writesInFlight),
      group_(report),
      completion_([this] { group_.flushForAStop(); }, [this] { group_.reportForAStop(); }) {}

// A write that cannot be queued is the file's failure, in its place among
// the lines.
void WriteQueue::push(TaskPool& pool, ExportPlan plan, MapImages maps, bool overwrite,
                      const std::string& name, int64_t texels) {
  makeRoom();
  const uint64_t file = group_.start(name, texels);
  try {
    writing_.push_back({file, {}});
    writing_.back().done = pool.submit([plan = std::move(plan), maps = std::move(maps), overwrite,
                                        &folders = folders_, &group = group_, file]() mutable {
      std::vector<PreparedExport> prepared;
      std::string failure;
      {
        // The maps go as soon as they are written.
        const MapImages written = std::move(maps);
        try {
          prepared = prepareExport(plan, written.view(), overwrite, folders);
        } catch (const std::exception& e) {
          fw::keepFailureText(failure, e.what());
        }
      }
      group.place(file, std::move(prepared), std::move(failure), folders);
    });
  } catch (const std::exception& e) {
    if (!writing_.empty() && writing_.back().file == file) writing_.pop_back();
    group_.fail(file, e.what());
  }
}

void WriteQueue::finishReady() {
  forgetEnded();
  const WriteGroup::Held held = group_.held();
  if (held.files > 0 && held.texels >= kTexelsPerFlush) flushAndReport();
}

void WriteQueue::finishAll() {
  for (Write& write : writing_) end(write);
  writing_.clear();
  flushAndReport();
}

// An error out of the write's task is its file's failure.
void WriteQueue::end(Write& write) noexcept {
  try {
    write.done.get();
  } catch (const std::exception& e) {
    group_.fail(write.file, e.what());
  } catch (...) {
    group_.fail(write.file, "unexpected error");
  }
}

void WriteQueue::forgetEnded() {
  const auto ended =
      std::stable_partition(writing_.begin(), writing_.end(), [](const Write& write) {
        return write.done.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
      });
  for (auto write = ended; write != writing_.end(); ++write) end(*write);
  writing_.erase(ended, writing_.end());
}

// Too many files encoding wait for the oldest; too many files in flight
// wait for it too and then put out the lines that they can.
void WriteQueue::makeRoom() {
  for (;;) {
    forgetEnded();
    const bool full = group_.unreported() >= kMostWritesInFlight;
    if (writing_.size() < writesInFlight_.count() && !full) return;
    if (!writing_.empty()) writing_.front().done.wait();
    if (full)
      flushAndReport();
    else
      finishReady();
  }
}

// The files' large buffers are free now. After a change of size their
// pages are handed back, which keeps a long batch of mixed sizes from
// growing on freed but split memory; files of one size reuse them warm.
void WriteQueue::flushAndReport() noexcept {
  if (group_.flushAndReport(lastTexels_)) malloc_trim(0);
}

}  // namespace fwrun
