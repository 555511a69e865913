#include "core/cpu_count.h"

#include <gtest/gtest.h>

#include "tests/cpu_limit.h"

namespace {

// Only the CPUs the thread may run on count, as under taskset.
TEST(UsableCpuCount, IsTheThreadsAffinityMask) {
  const size_t all = fwtest::cpusOfThisThread();
  EXPECT_EQ(fw::usableCpuCount(), all);
  for (const size_t cpus : {1, 2, 3}) {
    if (cpus > all) continue;
    const fwtest::CpuLimit limit(cpus);
    EXPECT_EQ(fw::usableCpuCount(), cpus);
  }
  EXPECT_EQ(fw::usableCpuCount(), all);
}

}  // namespace
