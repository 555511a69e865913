#include "core/parallel_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/cpu_limit.h"

namespace {

// Every index is handed to the body exactly once, in ranges that do not
// overlap, whatever the count and the smallest range.
TEST(ParallelFor, CoversEveryIndexOnce) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, size_t{100003}}) {
    for (size_t minChunk : {size_t{0}, size_t{1}, size_t{64}, size_t{1} << 16}) {
      std::vector<std::atomic<int>> seen(count);
      std::atomic<int> calls{0};
      fw::parallelFor(count, minChunk, [&](size_t begin, size_t end) {
        ++calls;
        EXPECT_LT(begin, end);
        for (size_t i = begin; i < end; ++i) ++seen[i];
      });
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(seen[i], 1) << count << " " << minChunk;
      }
      if (count == 0) {
        EXPECT_EQ(calls, 0);
      }
    }
  }
}

// At most one range per CPU the caller may run on, and none empty whatever
// the count: 4 on 3 CPUs is two ranges of 2, not 2, 2 and an empty one.
TEST(ParallelFor, RangesFollowTheCallersCpus) {
  const size_t most = std::min<size_t>(fwtest::cpusOfThisThread(), 8);
  for (size_t cpus = 1; cpus <= most; ++cpus) {
    const fwtest::CpuLimit limit(cpus);
    for (size_t count = 2; count <= 3 * cpus + 2; ++count) {
      std::vector<std::atomic<int>> seen(count);
      std::atomic<size_t> calls{0}, empty{0};
      fw::parallelFor(count, 1, [&](size_t begin, size_t end) {
        ++calls;
        if (begin >= end) ++empty;
        for (size_t i = begin; i < std::min(end, count); ++i) ++seen[i];
      });
      const std::string what = std::to_string(count) + " on " + std::to_string(cpus) + " CPUs";
      ASSERT_LE(calls, cpus) << what;
      ASSERT_GE(calls, std::min<size_t>(cpus, 2)) << what;
      ASSERT_EQ(empty, 0u) << what;
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << what;
    }
  }
}

// Calls from several threads at once each get all of their own ranges.
TEST(ParallelFor, CallsAtOnceDoNotMix) {
  std::vector<std::thread> callers;
  std::vector<std::atomic<long long>> sums(6);
  for (size_t c = 0; c < sums.size(); ++c)
    callers.emplace_back([&, c] {
      for (int round = 0; round < 20; ++round)
        fw::parallelFor(10000, 100, [&](size_t begin, size_t end) {
          long long part = 0;
          for (size_t i = begin; i < end; ++i) part += static_cast<long long>(i);
          sums[c] += part;
        });
    });
  for (std::thread& t : callers) t.join();
  for (const auto& sum : sums) EXPECT_EQ(sum, 20LL * 9999 * 10000 / 2);
}

}  // namespace
