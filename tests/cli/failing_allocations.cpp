#include "tests/cli/failing_allocations.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> firstFailing{0};
std::atomic<long> failingCount{0};

bool allocationFails() {
  if (!counting.load(std::memory_order_relaxed)) return false;
  const long number = allocations.fetch_add(1) + 1;
  const long first = firstFailing.load();
  return first > 0 && number >= first && number - first < failingCount.load();
}

}  // namespace

namespace fwtest {

FailingAllocations::FailingAllocations(long first, long count) {
  allocations = 0;
  firstFailing = first;
  failingCount = count;
  counting = true;
}

FailingAllocations::~FailingAllocations() {
  counting = false;
}

long FailingAllocations::counted() const {
  return allocations.load();
}

}  // namespace fwtest

// Every other allocation is the next library's (the C++ library's, or a
// sanitizer's), so that what it allocates it frees.
void* operator new(std::size_t size) {
  using New = void* (*)(std::size_t);
  static const auto next = reinterpret_cast<New>(::dlsym(RTLD_NEXT, "_Znwm"));
  if (allocationFails()) throw std::bad_alloc();
  return next(size);
}
