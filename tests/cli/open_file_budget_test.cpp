#include "cli/open_file_budget.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>

namespace {

// The writes in flight fit the limit: each takes a descriptor per map and
// a folder, five for four maps, beside the descriptors in use and five
// held for the batch's folders, the decodes ahead and the GL thread. A
// normal limit keeps three, and no limit fewer than one.
TEST(WritesInFlight, FitTheOpenFileLimit) {
  constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
  const struct {
    size_t limit, inUse, maps, writes;
  } cases[] = {
      {1024, 7, 4, 3}, {kNoLimit, 7, 4, 3}, {27, 7, 4, 3}, {26, 7, 4, 2},
      {22, 7, 4, 2},   {21, 7, 4, 1},       {20, 7, 4, 1}, {16, 7, 4, 1},
      {10, 12, 4, 1},  {20, 7, 2, 2},       {20, 7, 1, 3}, {20, 12, 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fwrun::writesInFlight(c.limit, c.inUse, c.maps), c.writes)
        << "limit " << c.limit << ", " << c.inUse << " in use, " << c.maps << " maps";
}

// Only the descriptors below the limit take numbers that a new one may
// get; one above it is not counted.
TEST(WritesInFlight, CountTheDescriptorsInUseBelowTheLimit) {
  constexpr size_t kLimit = 100;
  const size_t before = fwrun::descriptorsInUseBelow(kLimit);
  const int low = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(low, 0);
  ASSERT_LT(low, static_cast<int>(kLimit));
  const int high = ::fcntl(low, F_DUPFD_CLOEXEC, static_cast<int>(kLimit) + 50);
  ASSERT_GE(high, static_cast<int>(kLimit));
  EXPECT_EQ(fwrun::descriptorsInUseBelow(kLimit), before + 1);
  ::close(high);
  ::close(low);
  EXPECT_EQ(fwrun::descriptorsInUseBelow(kLimit), before);
}

}  // namespace
