#include "cli/write_group.h"

#include <cstddef>
#include <utility>

#include "core/stop_signals.h"

namespace fwrun {

// The report holds the file's place among the lines before the group
// knows the file, so that every file the group hands on has it.
uint64_t WriteGroup::start(const std::string& name, int64_t texels) {
  report_.holdLines();
  const std::lock_guard<std::mutex> lock(mutex_);
  files_.push_back({name, texels, State::Writing, {}, {}});
  return firstFile_ + files_.size() - 1;
}

// Once a stop has begun, the map being put in place finishes and no further
// one is put in place: a stop on a slow disk waits for no more places, and
// the file's other maps are discarded here, without lines. The file's
// own hold on folders that the group already holds closes after the section
// and the lock, with `flushes`.
void WriteGroup::place(uint64_t number, std::vector<PreparedExport> maps, std::string failure,
                       fy::FolderIndex& folders) {
  fw::FolderFlushes flushes;
  const fw::StopDeferral placing;
  size_t placed = 0;
  for (; placed < maps.size() && !fw::stopRequested(); ++placed)
    placeExport(maps[placed], folders, flushes);
  maps.erase(maps.begin() + static_cast<std::ptrdiff_t>(placed), maps.end());
  const std::lock_guard<std::mutex> lock(mutex_);
  File& file = at(number);
  file.maps = std::move(maps);
  file.failure = std::move(failure);
  file.state = State::Placed;
  unflushed_.takeOver(flushes);
  placed_.push_back(number);
  placedTexels_ += file.texels;
}

WriteGroup::Held WriteGroup::held() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return {placed_.size(), placedTexels_};
}

size_t WriteGroup::unreported() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_.size();
}

// A stop by a signal waits for the flushes however long they take, and for
// the lines a few seconds at most, so a log names every map on disk.
std::vector<int64_t> WriteGroup::flushAndReport() {
  const fw::StopDeferral flushingAndReporting;
  flushPlaced();
  const fw::LineOutput lines;
  return report(false);
}

void WriteGroup::flushForAStop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    endAtStop_ = firstFile_ + files_.size();
  }
  flushPlaced();
}

void WriteGroup::reportForAStop() {
  report(true);
}

// The files placed meanwhile wait for the next flush: a flush covers only
// the names in the folder when it begins.
void WriteGroup::flushPlaced() {
  fw::FolderFlushes flushes;
  std::vector<uint64_t> flushed;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::swap(flushes, unflushed_);
    flushed.swap(placed_);
    placedTexels_ = 0;
  }
  flushes.flush();
  const std::lock_guard<std::mutex> lock(mutex_);
  for (uint64_t number : flushed) {
    File& file = at(number);
    for (PreparedExport& map : file.maps) settleExport(map, flushes);
    file.state = State::Flushed;
  }
}

std::vector<int64_t> WriteGroup::report(bool stopping) {
  const std::lock_guard<std::mutex> inOrder(printing_);
  std::vector<int64_t> texels;
  for (;;) {
    File file;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (files_.empty()) break;
      if (files_.front().state != State::Flushed && !(stopping && firstFile_ < endAtStop_)) break;
      file = std::move(files_.front());
      files_.pop_front();
      ++firstFile_;
    }
    sayLines(file);
    texels.push_back(file.texels);
  }
  return texels;
}

// A file that a stop discards has no lines of its own; the lines that
// waited for it follow all the same.
void WriteGroup::sayLines(const File& file) {
  if (file.state == State::Flushed) {
    if (!file.failure.empty()) report_.failNow(file.name + ": " + file.failure);
    for (const PreparedExport& map : file.maps) report_.placed(map.result);
  }
  report_.releaseLines();
}

}  // namespace fwrun
