// A fixed table of slots, one per writing thread, read by a signal handler
// without locks: a slot's state says whether its path may be read, and the
// handler retires every slot before it reads one, so no path changes under
// it.
#include "core/temp_files.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace fw {

namespace {

enum SlotState : int {
  kFree,     // owned by no thread
  kEmpty,    // owned, no path recorded
  kFilling,  // the owner is writing the path
  kReady,    // the path is complete
  kRetired,  // taken by the handler; never changes again
};

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

// More than the threads that ever write at once; a thread beyond them goes
// unrecorded.
constexpr int kSlotCount = 64;
Slot slots[kSlotCount];

bool moveState(Slot& slot, int from, int to) {
  return slot.state.compare_exchange_strong(from, to);
}

// The calling thread's slot, claimed on first use and given back when the
// thread ends.
class ThreadSlot {
 public:
  ~ThreadSlot() {
    if (slot_ != nullptr && !moveState(*slot_, kReady, kFree)) moveState(*slot_, kEmpty, kFree);
  }

  Slot* get() {
    for (int i = 0; slot_ == nullptr && i < kSlotCount; ++i)
      if (moveState(slots[i], kFree, kEmpty)) slot_ = &slots[i];
    return slot_;
  }

 private:
  Slot* slot_ = nullptr;
};

thread_local ThreadSlot threadSlot;

// Takes the owned slot from kEmpty or kReady to kFilling; false once retired.
bool startFilling(Slot& slot) {
  int state = slot.state.load();
  while (state != kRetired)
    if (slot.state.compare_exchange_weak(state, kFilling)) return true;
  return false;
}

}  // namespace

void trackTemporaryFile(const std::filesystem::path& path) {
  Slot* slot = threadSlot.get();
  if (slot == nullptr || !startFilling(*slot)) return;
  const std::string& text = path.native();
  if (text.size() >= sizeof slot->path) {
    moveState(*slot, kFilling, kEmpty);
    return;
  }
  std::memcpy(slot->path, text.c_str(), text.size() + 1);
  moveState(*slot, kFilling, kReady);
}

void removeTrackedTemporaryFiles() {
  for (Slot& slot : slots)
    if (slot.state.exchange(kRetired) == kReady) ::unlink(slot.path);
}

}  // namespace fw
