// A fixed table of slots, one per recorded temporary file, read by a signal
// handler without locks: a slot's state says whether its path may be read,
// and the handler retires every slot as it reads it, so no path changes
// under it and no slot is claimed after it.
#include "core/temp_files.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace fw {

namespace {

enum SlotState : int {
  kFree,     // holds no path
  kFilling,  // claimed; its owner is writing the path
  kReady,    // the path is complete
  kRetired,  // taken by the handler; never changes again
};

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

// Far more than the files a batch holds under a temporary name at once:
// the maps of the files in flight, each only while it is put in place
// unless the file system has no unnamed files.
constexpr int kSlotCount = 256;
Slot slots[kSlotCount];

bool moveState(Slot& slot, int from, int to) {
  return slot.state.compare_exchange_strong(from, to);
}

}  // namespace

int recordTemporaryFile(const char* path) {
  const size_t size = std::strlen(path);
  if (size >= PATH_MAX) return -1;
  for (int i = 0; i < kSlotCount; ++i) {
    if (!moveState(slots[i], kFree, kFilling)) continue;
    std::memcpy(slots[i].path, path, size + 1);
    // The handler may have retired the slot meanwhile; then it is not ours.
    return moveState(slots[i], kFilling, kReady) ? i : -1;
  }
  return -1;
}

void forgetTemporaryFile(int slot) {
  if (slot >= 0 && slot < kSlotCount) moveState(slots[slot], kReady, kFree);
}

void removeRecordedTemporaryFiles() {
  for (Slot& slot : slots)
    if (slot.state.exchange(kRetired) == kReady) ::unlink(slot.path);
}

}  // namespace fw
