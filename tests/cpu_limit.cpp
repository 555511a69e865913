/*
 * Reads and narrows the calling thread's CPU affinity with pthread calls on dynamically sized sets
 * of kCpus bits; CpuLimit saves the mask when built, keeps the lowest-numbered allowed CPUs, and
 * puts the saved mask back when destroyed.
 */
#include "tests/cpu_limit.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>

namespace fwtest {

namespace {

// Room for more CPUs than any machine has: the kernel takes a larger set
// than its own.
constexpr int kCpus = 1 << 16;
const size_t kBytes = CPU_ALLOC_SIZE(kCpus);

CpuSet threadMask() {
  CpuSet set(CPU_ALLOC(kCpus));
  CPU_ZERO_S(kBytes, set.get());
  const int error = ::pthread_getaffinity_np(::pthread_self(), kBytes, set.get());
  EXPECT_EQ(error, 0) << "pthread_getaffinity_np: " << std::strerror(error);
  return set;
}

void setThreadMask(const cpu_set_t* set) {
  const int error = ::pthread_setaffinity_np(::pthread_self(), kBytes, set);
  EXPECT_EQ(error, 0) << "pthread_setaffinity_np: " << std::strerror(error);
}

}  // namespace

size_t cpusOfThisThread() {
  return CPU_COUNT_S(kBytes, threadMask().get());
}

CpuLimit::CpuLimit(size_t cpus) : saved_(threadMask()) {
  CpuSet kept(CPU_ALLOC(kCpus));
  CPU_ZERO_S(kBytes, kept.get());
  size_t taken = 0;
  // CPU numbers are scanned upward, so a saved mask {1, 3, 4} with cpus = 2 keeps CPUs 1 and 3.
  for (int cpu = 0; cpu < kCpus && taken < cpus; ++cpu) {
    if (!CPU_ISSET_S(cpu, kBytes, saved_.get())) continue;
    CPU_SET_S(cpu, kBytes, kept.get());
    ++taken;
  }
  EXPECT_EQ(taken, cpus) << "the thread may run on fewer CPUs";
  setThreadMask(kept.get());
}

CpuLimit::~CpuLimit() {
  setThreadMask(saved_.get());
}

}  // namespace fwtest
