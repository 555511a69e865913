#pragma once

// Memory that runs out on cue, for the tests of what a failed allocation
// leaves behind. A test program that links failing_allocations.cpp has its
// allocations (operator new) pass through it.

namespace fwtest {

// While it lives, the allocations made on every thread are counted, and
// those numbered first to first + count - 1 (from 1) fail with
// std::bad_alloc; a first of 0 makes none fail. One at a time.
class FailingAllocations {
 public:
  FailingAllocations(long first, long count);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // The allocations counted so far.
  long counted() const;
};

}  // namespace fwtest
