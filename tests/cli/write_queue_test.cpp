// The writes of a batch when memory runs out: at each allocation in turn,
// once, several times in a row and for good, on whichever thread makes it
// (the batch's own or a writer). Whatever fails, the batch ends, each count
// goes with its line, every map on disk has its "wrote" line and no
// temporary is left, and a texture is FAILED only for a map of it that has
// no line of its own.

#include "cli/write_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/failing_allocations.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTextures = 6;
// Two textures fill a group, so the folders are flushed several times.
constexpr int64_t kTexelsPerTexture = int64_t{2} << 20;
// Each allocation in turn fails, or every third under AddressSanitizer,
// whose runs are slower.
#ifdef __SANITIZE_ADDRESS__
constexpr long kStride = 3;
#else
constexpr long kStride = 1;
#endif

// An output stream into room taken up front: printing a line allocates
// nothing.
class FixedRoom : public std::streambuf {
 public:
  explicit FixedRoom(size_t bytes) : room_(bytes) { setp(room_.data(), room_.data() + bytes); }
  std::string text() const { return std::string(pbase(), pptr()); }

 private:
  std::vector<char> room_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class WritesWhenMemoryRunsOut : public ::testing::Test {
 protected:
  // In memory where the system has a folder there, so that the many runs
  // take no disk flushes.
  void SetUp() override {
    std::error_code ec;
    const fs::path memory = "/dev/shm";
    const fs::path base = fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0
                              ? memory
                              : fs::temp_directory_path();
    root_ = base / ("brindlemoor-write-queue-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    normal_ = std::make_shared<const fw::Image>(8, 8, 3);
    ao_ = std::make_shared<const fw::Image>(8, 8, 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string name(int texture) const { return "t" + std::to_string(texture) + ".png"; }
  fs::path map(int texture, const char* suffix) const {
    return root_ / ("t" + std::to_string(texture) + suffix);
  }

  // A texture's two maps, into the output folder.
  ExportPlan planFor(int texture) const {
    ExportPlan plan;
    plan.hexrallyStyle = false;
    plan.files = {{kExportNormal, map(texture, "_N.png"), {}, false},
                  {kExportAo, map(texture, "_AO.png"), {}, false}};
    return plan;
  }

  // The batch's writes, with the allocations numbered [first, first +
  // count) failing; what it printed, and the allocations it made. A write
  // that cannot be queued is its texture's failure, as the batch's turn
  // for an input makes it.
  std::string write(long first, long count, long* allocations = nullptr) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    std::vector<ExportPlan> plans;
    std::vector<std::string> names;
    for (int t = 0; t < kTextures; ++t) {
      plans.push_back(planFor(t));
      names.push_back(name(t));
    }
    fwrun::MapImages images;
    images.normal = normal_;
    images.ao = ao_;
    FixedRoom room(size_t{1} << 20);
    std::ostream out(&room);
    fy::FolderIndex folders;
    fwrun::BatchReport report(out, out);
    fwrun::TaskPool pool(3);
    fwrun::WriteQueue queue(report, folders, fwrun::WritesInFlight(2));
    {
      const fwtest::FailingAllocations failing(first, count);
      for (int t = 0; t < kTextures; ++t) {
        try {
          queue.push(pool, std::move(plans[t]), images, false, names[t], kTexelsPerTexture);
        } catch (const std::exception& e) {
          report.fail(names[t], e.what());
        }
        queue.finishReady();
      }
      queue.finishAll();
      report.done(false);
      if (allocations != nullptr) *allocations = failing.counted();
    }
    return room.text();
  }

  // The same, ended within a minute, or the test program ends.
  std::string writeOrEnd(long first, long count, const std::string& what) {
    auto writing = std::async(std::launch::async, [&] { return write(first, count); });
    if (writing.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
      std::fprintf(stderr, "the batch hung: %s\n", what.c_str());
      std::_Exit(1);
    }
    return writing.get();
  }

  void expectATrueLog(const std::string& text, const std::string& what) const {
    const std::vector<std::string> lines = linesOf(text);
    const std::set<std::string> lineSet(lines.begin(), lines.end());
    const auto count = [&lines](const std::string& lead) {
      return std::count_if(lines.begin(), lines.end(),
                           [&lead](const std::string& line) { return line.rfind(lead, 0) == 0; });
    };
    ASSERT_FALSE(lines.empty()) << what;
    EXPECT_EQ(lines.back(), "done: " + std::to_string(count("wrote ")) + " written, 0 skipped, " +
                                std::to_string(count("FAILED ")) + " failed")
        << what << "\n"
        << text;
    for (int t = 0; t < kTextures; ++t) {
      bool mapWithoutLine = false;
      for (const char* suffix : {"_N.png", "_AO.png"}) {
        const std::string target = map(t, suffix).string();
        const bool wrote = lineSet.count("wrote " + target) == 1;
        const long failed = count("FAILED " + target + ": ");
        EXPECT_LE(wrote + failed, 1) << what << ": " << target << "\n" << text;
        EXPECT_EQ(wrote, fs::exists(target)) << what << ": " << target << "\n" << text;
        mapWithoutLine = mapWithoutLine || wrote + failed == 0;
      }
      EXPECT_EQ(count("FAILED " + name(t) + ": "), mapWithoutLine ? 1 : 0)
          << what << ": " << name(t) << "\n"
          << text;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(root_))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
          << what << ": left " << entry.path();
  }

  fs::path root_;
  std::shared_ptr<const fw::Image> normal_;
  std::shared_ptr<const fw::Image> ao_;
};

// Every allocation from the first push to the totals line, in turn.
TEST_F(WritesWhenMemoryRunsOut, EveryAllocationInTurnLeavesATrueLog) {
  long allocations = 0;
  expectATrueLog(write(0, 0, &allocations), "no failure");
  ASSERT_GT(allocations, 0);
  for (const long inARow : {1L, 3L, 1000000000L})
    for (long first = 1; first <= allocations + 10; first += kStride) {
      const std::string what = "allocation " + std::to_string(first) + " failing, " +
                               std::to_string(inARow) + " in a row";
      expectATrueLog(writeOrEnd(first, inARow, what), what);
      if (HasFailure()) return;
    }
}

}  // namespace
