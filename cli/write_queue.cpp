#include "cli/write_queue.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "core/stop_signals.h"
#include "game/folder_index.h"

namespace fwrun {

// Files whose maps wait for encoding, each holding its maps in memory; and
// at most so many files in all, the others ready and waiting to be put in
// place, each holding its maps' files open.
static constexpr size_t kWritesInFlight = 3;
static constexpr size_t kMostWritesInFlight = 32;
// Ready files are put in place once they hold this many texels (one
// 2048 x 2048 file): a folder flush can cost as much as writing a few small
// maps, so small files are placed in groups with one flush.
static constexpr int64_t kTexelsPerPlacing = int64_t{4} << 20;

void WriteQueue::push(TaskPool& pool, ExportPlan plan, MapImages maps, bool overwrite,
                      const std::string& name, int64_t texels) {
  makeRoom();
  writes_.push_back({name,
                     pool.submit([plan = std::move(plan), maps = std::move(maps), overwrite,
                                  &folders = folders_]() mutable {
                       // The task lives on in its future until the results
                       // are taken; its maps go as soon as they are written.
                       const MapImages written = std::move(maps);
                       return prepareExport(plan, written.view(), overwrite, folders);
                     }),
                     texels});
  report_.holdLines();
}

void WriteQueue::finishReady() {
  const size_t ready = readyAtFront();
  if (texelsOfFront(ready) >= kTexelsPerPlacing) finishFront(ready);
}

void WriteQueue::finishAll() {
  while (!writes_.empty()) finishOldest();
}

// The oldest file, and with it every file behind it whose maps are ready.
void WriteQueue::finishOldest() {
  writes_.front().results.wait();
  finishFront(readyAtFront());
}

// A full queue waits for the oldest encoding to end, and puts in place the
// ready files only once they are worth a flush or fill the queue.
void WriteQueue::makeRoom() {
  for (;;) {
    if (writes_.size() >= kMostWritesInFlight) finishOldest();
    const auto encoding = [](PendingWrite& write) { return !isReady(write); };
    const auto oldestEncoding = std::find_if(writes_.begin(), writes_.end(), encoding);
    const auto encodingCount = std::count_if(oldestEncoding, writes_.end(), encoding);
    if (static_cast<size_t>(encodingCount) < kWritesInFlight) return;
    oldestEncoding->results.wait();
    finishReady();
  }
}

int64_t WriteQueue::texelsOfFront(size_t count) const {
  int64_t texels = 0;
  for (size_t i = 0; i < count; ++i) texels += writes_[i].texels;
  return texels;
}

bool WriteQueue::isReady(PendingWrite& write) {
  return write.results.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

size_t WriteQueue::readyAtFront() {
  size_t count = 0;
  while (count < writes_.size() && isReady(writes_[count])) ++count;
  return count;
}

void WriteQueue::finishFront(size_t count) {
  if (count == 0) return;
  std::vector<FinishedWrite> finished = takeFront(count);
  placeTogether(finished);
  handBackMemory(finished);
}

std::vector<WriteQueue::FinishedWrite> WriteQueue::takeFront(size_t count) {
  std::vector<FinishedWrite> finished;
  finished.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    PendingWrite& oldest = writes_.front();
    FinishedWrite file{oldest.name, {}, {}, oldest.texels};
    try {
      file.prepared = oldest.results.get();
    } catch (const std::exception& e) {
      file.failure = e.what();
    }
    finished.push_back(std::move(file));
    writes_.pop_front();
  }
  return finished;
}

// Every map goes in place first and each folder is flushed once, then
// each map's line follows, with the lines that waited for its file. A stop
// by a signal waits for the places and the flushes however long they take,
// and for the lines a few seconds at most, so a log names every map on
// disk and the stop removes none of them; once it has begun, no further map
// is put in place, and those are discarded with their files.
void WriteQueue::placeTogether(std::vector<FinishedWrite>& finished) {
  const fw::StopDeferral placingAndReporting;
  fw::FolderFlushes flushes;
  size_t unreported = placeUntilAStop(finished, flushes);
  flushes.flush();
  const fw::LineOutput lines;
  for (FinishedWrite& file : finished) {
    if (!file.failure.empty()) report_.failNow(file.name + ": " + file.failure);
    for (PreparedExport& map : file.prepared) {
      if (unreported-- == 0) return;
      report_.placed(settleExport(map, flushes));
    }
    report_.releaseLines();
  }
}

// The number of maps put in place, in order, before a stop began.
size_t WriteQueue::placeUntilAStop(std::vector<FinishedWrite>& finished,
                                   fw::FolderFlushes& flushes) {
  size_t placed = 0;
  for (FinishedWrite& file : finished)
    for (PreparedExport& map : file.prepared) {
      if (fw::stopRequested()) return placed;
      placeExport(map, folders_, flushes);
      ++placed;
    }
  return placed;
}

// The files' large buffers are free now. After a change of size their
// pages are handed back, which keeps a long batch of mixed sizes from
// growing on freed but split memory; files of one size reuse them warm.
void WriteQueue::handBackMemory(const std::vector<FinishedWrite>& finished) {
  bool sizeChanged = false;
  for (const FinishedWrite& file : finished) {
    sizeChanged = sizeChanged || file.texels != lastTexels_;
    lastTexels_ = file.texels;
  }
  if (sizeChanged) malloc_trim(0);
}

}  // namespace fwrun
