#include "cli/write_group.h"

#include <cstddef>
#include <exception>
#include <utility>

#include "core/failure_text.h"
#include "core/stop_signals.h"

namespace fwrun {

// The report holds the file's place among the lines as the group comes to
// know the file, under its lock, so that every file the group hands on has
// it; a file that cannot have both has neither.
uint64_t WriteGroup::start(const std::string& name, int64_t texels) {
  const std::lock_guard<std::mutex> lock(mutex_);
  files_.push_back({name, texels, State::Writing, {}, {}});
  try {
    report_.holdLines();
  } catch (...) {
    files_.pop_back();
    throw;
  }
  return firstFile_ + files_.size() - 1;
}

namespace {

// Puts the maps in place one after another until a stop has begun; how
// many are in place. Each map's failure is its own result.
size_t placeMaps(std::vector<PreparedExport>& maps, fy::FolderIndex& folders,
                 fw::FolderFlushes& flushes) noexcept {
  size_t placed = 0;
  for (; placed < maps.size() && !fw::stopRequested(); ++placed)
    placeExport(maps[placed], folders, flushes);
  return placed;
}

}  // namespace

// Once a stop has begun, the map being put in place finishes and no further
// one is put in place: a stop on a slow disk waits for no more places, and
// the file's other maps are discarded here, without lines. The maps go into
// the folders the group holds, through their descriptors; the file's own
// hold on them ends after the section and the lock, with `flushes`.
void WriteGroup::place(uint64_t number, std::vector<PreparedExport> maps, std::string failure,
                       fy::FolderIndex& folders) noexcept {
  fw::FolderFlushes flushes;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    flushes.share(folders_);
  }
  const fw::StopDeferral placing;
  const size_t placed = placeMaps(maps, folders, flushes);
  maps.erase(maps.begin() + static_cast<std::ptrdiff_t>(placed), maps.end());
  if (!handOver(number, maps, failure, flushes))
    settleHere(number, std::move(maps), std::move(failure), flushes);
}

// All or nothing: what may throw comes before any change.
bool WriteGroup::handOver(uint64_t number, std::vector<PreparedExport>& maps, std::string& failure,
                          fw::FolderFlushes& flushes) noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  try {
    placed_.push_back(number);
  } catch (const std::exception&) {
    return false;
  }
  try {
    folders_.takeOver(flushes);
  } catch (const std::exception&) {
    placed_.pop_back();
    return false;
  }
  File& file = at(number);
  file.maps = std::move(maps);
  file.failure = std::move(failure);
  file.state = State::Placed;
  placedTexels_ += file.texels;
  return true;
}

// The maps are in place: their failing to join the group is no failure of
// the file's.
void WriteGroup::settleHere(uint64_t number, std::vector<PreparedExport> maps, std::string failure,
                            fw::FolderFlushes& flushes) noexcept {
  flushes.flush();
  for (PreparedExport& map : maps) settleExport(map, flushes);
  const std::lock_guard<std::mutex> lock(mutex_);
  File& file = at(number);
  file.maps = std::move(maps);
  file.failure = std::move(failure);
  file.state = State::Flushed;
}

// The task failed before it handed the file over, so none of its maps is
// in place.
void WriteGroup::fail(uint64_t number, const char* failure) noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (number < firstFile_ || number - firstFile_ >= files_.size()) return;
  File& file = at(number);
  if (file.state != State::Writing) return;
  file.state = State::Flushed;
  fw::keepFailureText(file.failure, failure);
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
bool WriteGroup::flushAndReport(int64_t& lastTexels) noexcept {
  const fw::StopDeferral flushingAndReporting;
  flushPlaced();
  const fw::LineOutput lines;
  return report(false, lastTexels);
}

void WriteGroup::flushForAStop() noexcept {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    endAtStop_ = firstFile_ + files_.size();
  }
  flushPlaced();
}

void WriteGroup::reportForAStop() noexcept {
  int64_t lastTexels = 0;
  report(true, lastTexels);
}

// The files placed meanwhile wait for the next flush: a flush covers only
// the names in the folder when it begins. The group goes on holding the
// folders it flushes, for the files placed meanwhile and those to come.
void WriteGroup::flushPlaced() noexcept {
  fw::FolderFlushes flushes;
  std::vector<uint64_t> flushed;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::swap(flushes, folders_);
    folders_.share(flushes);
    flushed.swap(placed_);
    placedTexels_ = 0;
  }
  flushes.flush();
  const std::lock_guard<std::mutex> lock(mutex_);
  for (uint64_t number : flushed) {
    File& file = at(number);
    file.state = State::Flushed;
    for (PreparedExport& map : file.maps) settleExport(map, flushes);
  }
}

bool WriteGroup::report(bool stopping, int64_t& lastTexels) noexcept {
  const std::lock_guard<std::mutex> inOrder(printing_);
  bool sizeChanged = false;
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
    sizeChanged = sizeChanged || file.texels != lastTexels;
    lastTexels = file.texels;
  }
  return sizeChanged;
}

// A file that a stop discards has no lines of its own; the lines that
// waited for it follow all the same.
void WriteGroup::sayLines(const File& file) noexcept {
  if (file.state == State::Flushed) {
    if (!file.failure.empty()) report_.failNow(file.name, file.failure);
    for (const PreparedExport& map : file.maps) report_.placed(map.result);
  }
  report_.releaseLines();
}

}  // namespace fwrun
