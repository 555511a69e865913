// A fixed table of slots, one per recorded temporary file, read by the stop
// (core/stop_signals.cpp) without locks: a slot's state says whether its
// path may be read, and the stop retires every slot as it reads it, so no
// path changes under it and no slot is claimed after it. A slot's descriptor is -1
// unless its file is open for writing.
#include "core/temp_files.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace fw {

namespace {

enum SlotState : int {
  kFree,     // holds no path
  kFilling,  // claimed; its owner is writing the path
  kReady,    // the path is complete
  kRetired,  // taken by the stop; never changes again
};

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<int> fd{-1};  // the open file, or -1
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

bool isSlot(int slot) {
  return slot >= 0 && slot < kSlotCount;
}

bool anyOpen() {
  for (const Slot& slot : slots)
    if (slot.fd.load() >= 0) return true;
  return false;
}

// The threads writing the files close them as soon as they see the stop
// (core/prepared_file.cpp writes in pieces and looks between them), or
// when their flush returns.
void waitUntilNoneIsOpen() {
  const timespec step{0, 1000000};
  while (anyOpen()) ::nanosleep(&step, nullptr);
}

}  // namespace

int recordTemporaryFile(const char* path) {
  const size_t size = std::strlen(path);
  if (size >= PATH_MAX) return -1;
  for (int i = 0; i < kSlotCount; ++i) {
    if (!moveState(slots[i], kFree, kFilling)) continue;
    std::memcpy(slots[i].path, path, size + 1);
    // The stop may have retired the slot meanwhile; then it is not ours.
    return moveState(slots[i], kFilling, kReady) ? i : -1;
  }
  return -1;
}

void forgetTemporaryFile(int slot) {
  if (!isSlot(slot)) return;
  slots[slot].fd.store(-1);
  moveState(slots[slot], kReady, kFree);
}

RecordedFile::RecordedFile(int slot, FileDescriptor file) : slot_(slot), file_(std::move(file)) {
  if (isSlot(slot_) && file_.isOpen()) slots[slot_].fd.store(file_.fd());
}

RecordedFile::RecordedFile(RecordedFile&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)), file_(std::move(other.file_)) {}

RecordedFile& RecordedFile::operator=(RecordedFile&& other) noexcept {
  if (this != &other) {
    close();
    slot_ = std::exchange(other.slot_, -1);
    file_ = std::move(other.file_);
  }
  return *this;
}

int RecordedFile::close() {
  if (!file_.isOpen()) return 0;
  const int error = file_.close();
  if (isSlot(slot_)) slots[slot_].fd.store(-1);
  return error;
}

void removeRecordedTemporaryFiles() {
  waitUntilNoneIsOpen();
  for (Slot& slot : slots)
    if (slot.state.exchange(kRetired) == kReady) ::unlink(slot.path);
}

}  // namespace fw
