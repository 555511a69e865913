#include "cli/write_group.h"

#include <cstddef>
#include <exception>
#include <utility>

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
// many are in place. An error out of one (memory that ran out once the map
// was in place) ends the placing and is the file's failure; that map, in
// place, keeps its line.
size_t placeMaps(std::vector<PreparedExport>& maps, fy::FolderIndex& folders,
                 fw::FolderFlushes& flushes, std::string& failure) {
  size_t placed = 0;
  try {
    for (; placed < maps.size() && !fw::stopRequested(); ++placed)
      placeExport(maps[placed], folders, flushes);
  } catch (const std::exception& e) {
    if (maps[placed].result.status == ExportStatus::Written) ++placed;
    failure = e.what();
  }
  return placed;
}

}  // namespace

// Once a stop has begun, the map being put in place finishes and no further
// one is put in place: a stop on a slow disk waits for no more places, and
// the file's other maps are discarded here, without lines. The maps go into
// the folders the group holds, through their descriptors; the file's own
// hold on them ends after the section and the lock, with `flushes`.
void WriteGroup::place(uint64_t number, std::vector<PreparedExport> maps, std::string failure,
                       fy::FolderIndex& folders) {
  fw::FolderFlushes flushes;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    flushes.share(folders_);
  }
  const fw::StopDeferral placing;
  const size_t placed = placeMaps(maps, folders, flushes, failure);
  maps.erase(maps.begin() + static_cast<std::ptrdiff_t>(placed), maps.end());
  try {
    handOver(number, maps, failure, flushes);
  } catch (const std::exception& e) {
    // The group cannot take the maps (no memory): their folders are
    // flushed here, and the file is ready for its lines.
    flushes.flush();
    for (PreparedExport& map : maps) settleExport(map, flushes);
    settle(number, std::move(maps), failure.empty() ? e.what() : std::move(failure));
  }
}

// All or nothing: what may throw comes before any change.
void WriteGroup::handOver(uint64_t number, std::vector<PreparedExport>& maps, std::string& failure,
                          fw::FolderFlushes& flushes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  placed_.push_back(number);
  try {
    folders_.takeOver(flushes);
  } catch (...) {
    placed_.pop_back();
    throw;
  }
  File& file = at(number);
  file.maps = std::move(maps);
  file.failure = std::move(failure);
  file.state = State::Placed;
  placedTexels_ += file.texels;
}

void WriteGroup::settle(uint64_t number, std::vector<PreparedExport> maps, std::string failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  File& file = at(number);
  file.maps = std::move(maps);
  file.failure = std::move(failure);
  file.state = State::Flushed;
}

// Whatever of the file the group has keeps its lines. A file still being
// written when its task failed has handed no map over, so none of its maps
// has a line.
void WriteGroup::fail(uint64_t number, std::string failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  File& file = at(number);
  if (file.failure.empty()) file.failure = std::move(failure);
  if (file.state == State::Writing) file.state = State::Flushed;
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
// the names in the folder when it begins. The group goes on holding the
// folders it flushed, for the files to come.
void WriteGroup::flushPlaced() {
  fw::FolderFlushes flushes;
  std::vector<uint64_t> flushed;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::swap(flushes, folders_);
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
  folders_.share(flushes);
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
