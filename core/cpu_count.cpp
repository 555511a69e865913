#include "core/cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

namespace fw {

namespace {

struct CpuSetFree {
  void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

// The CPUs of the calling thread's affinity mask; 0 when it cannot be read.
// The kernel refuses a set smaller than its own, which may be larger than
// the 1024 CPUs of a cpu_set_t, so the set grows until the mask fits.
size_t affinityCpuCount() {
  constexpr int kMostCpus = 1 << 20;
  for (int cpus = CPU_SETSIZE; cpus <= kMostCpus; cpus *= 2) {
    const std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
    if (!set) return 0;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    if (::sched_getaffinity(0, bytes, set.get()) == 0) return CPU_COUNT_S(bytes, set.get());
    if (errno != EINVAL) return 0;
  }
  return 0;
}

}  // namespace

size_t usableCpuCount() {
  const size_t affinity = affinityCpuCount();
  if (affinity > 0) return affinity;
  return std::max<size_t>(1, std::thread::hardware_concurrency());
}

}  // namespace fw
