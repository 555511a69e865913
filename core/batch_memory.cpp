#include "core/batch_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "core/sanitizer_build.h"

namespace fw {

namespace {

constexpr uintptr_t kPageBytes = 4096;
// glibc's own default padding of each heap extension.
constexpr int kDefaultTopPad = 128 * 1024;

// Grows the heap by the reserve (address space only; nothing is touched)
// and advises all of the fresh part as huge pages. A system that refuses
// the reserve keeps the heap as it was.
void reserveHugePageHeap() {
  mallopt(M_TOP_PAD, static_cast<int>(kBatchHeapReserve));
  // Larger than what the heap has free, so that the heap grows.
  void* probe = std::malloc(size_t{1} << 20);
  if (probe != nullptr) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(probe) / kPageBytes * kPageBytes;
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(probe);
  }
  mallopt(M_TOP_PAD, kDefaultTopPad);
}

}  // namespace

void useBatchMemoryPolicy() {
  if (kSanitizerBuild) return;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  reserveHugePageHeap();
}

}  // namespace fw
