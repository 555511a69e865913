#include "cli/task_pool.h"

#include <gtest/gtest.h>

#include "tests/cpu_limit.h"

namespace {

// The batch's workers are the CPUs it may run on left beside the GL thread,
// two to four, also when taskset or a container gives it fewer than the
// machine has.
TEST(BatchWorkerCount, FollowsTheCpusThisThreadMayUse) {
  const struct { size_t cpus, workers; } cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {8, 4}};
  for (const auto& c : cases) {
    if (c.cpus > fwtest::cpusOfThisThread()) continue;
    const fwtest::CpuLimit limit(c.cpus);
    EXPECT_EQ(fwrun::batchWorkerCount(), c.workers) << c.cpus << " CPUs";
  }
}

}  // namespace
