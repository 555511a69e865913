#include "cli/open_file_budget.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <limits>

#include "cli/decode_ahead.h"

namespace fwrun {

namespace {

// Held beside the writes: the output and extras folders that the batch
// keeps open for its files, a file read by each decode ahead, and one read
// by the GL thread (a baked AO, a folder's listing).
constexpr size_t kBatchFolders = 2;
constexpr size_t kHeldBesideTheWrites = kBatchFolders + kDecodedAhead + 1;
// Only the first so many numbers are looked at, which the program leaves
// mostly free: a limit above them leaves room for the writes.
constexpr size_t kMostDescriptorsCounted = 1024;

// The soft limit on open files; without one, no limit.
size_t openFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(limit.rlim_cur);
}

}  // namespace

// Each write takes its maps' files and one folder of its own.
size_t writesInFlight(size_t openFileLimit, size_t descriptorsInUse, size_t mapsPerFile) {
  const size_t held = descriptorsInUse + kHeldBesideTheWrites;
  const size_t room = openFileLimit > held ? openFileLimit - held : 0;
  return std::clamp<size_t>(room / (mapsPerFile + 1), 1, kWritesInFlight);
}

size_t descriptorsInUseBelow(size_t openFileLimit) {
  const int end = static_cast<int>(std::min(openFileLimit, kMostDescriptorsCounted));
  size_t open = 0;
  for (int fd = 0; fd < end; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ++open;
  return open;
}

size_t WritesInFlight::count() {
  if (count_ == 0) {
    const size_t limit = openFileLimit();
    count_ = writesInFlight(limit, descriptorsInUseBelow(limit), mapsPerFile_);
  }
  return count_;
}

}  // namespace fwrun
