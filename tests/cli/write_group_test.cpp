#include "cli/write_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/prepared_file.h"

namespace {

namespace fs = std::filesystem;

class WriteGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("brindlemoor-write-group-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // One map of a file, written and ready to be put in place.
  std::vector<PreparedExport> preparedMap(const std::string& name) {
    std::vector<PreparedExport> maps(1);
    maps[0].result.kind = kExportNormal;
    maps[0].result.path = root_ / name;
    maps[0].file = fw::prepareFileBytes(maps[0].result.path, {1, 2, 3});
    return maps;
  }

  std::string wrote(const std::string& name) const {
    return "wrote " + (root_ / name).string() + "\n";
  }

  fs::path root_;
  std::ostringstream out_;
  fwrun::BatchReport report_{out_, out_};
  fwrun::WriteGroup group_{report_};
  fy::FolderIndex folders_;
  int64_t lastTexels_ = 0;
};

// A file's maps are in place as soon as its writer hands them over; its
// lines wait for the flush, and for the files started before it, each
// followed by the lines said after it started.
TEST_F(WriteGroupTest, LinesComeInInputOrderAfterTheFlush) {
  const uint64_t a = group_.start("a.png", 1);
  report_.say("note: after a");
  const uint64_t b = group_.start("b.png", 1);
  report_.say("note: after b");
  group_.place(b, preparedMap("b_N.png"), "", folders_);
  EXPECT_TRUE(fs::exists(root_ / "b_N.png"));
  EXPECT_EQ(group_.held().files, 1u);
  group_.flushAndReport(lastTexels_);
  EXPECT_EQ(out_.str(), "") << "b's lines wait for a's";
  EXPECT_EQ(group_.held().files, 0u);
  group_.place(a, {}, "cannot encode", folders_);
  EXPECT_EQ(out_.str(), "") << "a's lines wait for its flush";
  group_.flushAndReport(lastTexels_);
  EXPECT_EQ(out_.str(),
            "FAILED a.png: cannot encode\nnote: after a\n" + wrote("b_N.png") + "note: after b\n");
  EXPECT_EQ(group_.unreported(), 0u);
}

// A stop flushes the folders of the maps in place and prints their lines;
// a file still being written has none, and the lines that waited for it
// follow all the same.
TEST_F(WriteGroupTest, AStopPrintsTheLinesOfTheMapsInPlace) {
  const uint64_t a = group_.start("a.png", 1);
  report_.say("note: after a");
  group_.start("b.png", 1);
  report_.say("note: after b");
  const uint64_t c = group_.start("c.png", 1);
  group_.place(a, preparedMap("a_N.png"), "", folders_);
  group_.place(c, preparedMap("c_N.png"), "", folders_);
  group_.flushForAStop();
  group_.reportForAStop();
  EXPECT_EQ(out_.str(),
            wrote("a_N.png") + "note: after a\n" + "note: after b\n" + wrote("c_N.png"));
  EXPECT_EQ(group_.unreported(), 0u);
}

}  // namespace
