#pragma once

// The calling thread kept on a few CPUs, as taskset or a container's CPU
// set keeps a program.

#include <sched.h>

#include <cstddef>
#include <memory>

namespace fwtest {

struct CpuSetFree {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};
using CpuSet = std::unique_ptr<cpu_set_t, CpuSetFree>;

// The CPUs the calling thread may run on now, read apart from the code
// under test.
size_t cpusOfThisThread();

// Keeps the calling thread on the first `cpus` CPUs of its affinity mask
// while it lives (the threads it starts meanwhile inherit that), then puts
// the mask back. Fails the test when the thread has fewer CPUs.
class CpuLimit {
 public:
  explicit CpuLimit(size_t cpus);
  ~CpuLimit();
  CpuLimit(const CpuLimit&) = delete;
  CpuLimit& operator=(const CpuLimit&) = delete;

 private:
  CpuSet saved_;
};

}  // namespace fwtest
