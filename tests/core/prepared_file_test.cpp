// Writes in two steps: a prepared file is nowhere under the target's name
// until it is placed, and leaves nothing when it is discarded. Built twice:
// in core_files_tests over unnamed files, and in core_write_fallback_tests
// (BRINDLEMOOR_NAMED_TEMPORARIES) where the file system has none.
#include "core/prepared_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "core/image_files.h"
#include "tests/core/temp_folder_test.h"
#include "tests/unprivileged.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// What stands at the target's name before the write.
enum class Before { Nothing, File, Link };

const char* nameOf(Before before) {
  switch (before) {
    case Before::Nothing:
      return "nothing";
    case Before::File:
      return "a file";
    case Before::Link:
      return "a link";
  }
  return "?";
}

class PreparedFiles : public fwtest::TempFolderTest {
 protected:
  fs::path target() const { return folder_ / "map.png"; }
  fs::path outside() const { return folder_ / "outside" / "precious.bin"; }

  // The folder with the target's name taken as `before` says: a file that
  // only its owner may read and write, or a link to a file outside.
  void arrange(Before before) {
    fs::create_directories(outside().parent_path());
    fw::writeFileBytes(outside(), {7, 7});
    if (before == Before::File) {
      fw::writeFileBytes(target(), {1, 2, 3});
      fs::permissions(target(), fs::perms::owner_read | fs::perms::owner_write);
    }
    if (before == Before::Link) fs::create_symlink(outside(), target());
  }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.insert(entry.path().filename().string());
    return names;
  }

  // The entries beside the ones expected: none over unnamed files, one
  // hidden temporary of the target where named temporaries stand in.
  void expectNothingElseWhilePrepared(const std::set<std::string>& expected,
                                      const std::string& what) const {
    std::set<std::string> others;
    for (const std::string& name : entries())
      if (expected.count(name) == 0) others.insert(name);
#ifdef BRINDLEMOOR_NAMED_TEMPORARIES
    ASSERT_EQ(others.size(), 1u) << what;
    const std::string temporary = *others.begin();
    EXPECT_EQ(temporary.rfind(".map.png.tmp" + std::to_string(::getpid()) + "-", 0), 0u)
        << what << ": " << temporary;
#else
    EXPECT_EQ(others, std::set<std::string>{}) << what;
#endif
  }
};

const fw::WriteMode kModes[] = {fw::WriteMode::Replace, fw::WriteMode::KeepExisting};
const Before kBefores[] = {Before::Nothing, Before::File, Before::Link};

std::string describe(fw::WriteMode mode, Before before) {
  return std::string(mode == fw::WriteMode::Replace ? "replace" : "keep existing") + " over " +
         nameOf(before);
}

// Until it is placed the file is not under the target's name; placed, it is
// there whole and nothing else is left. A replaced file keeps its
// permissions, a link is replaced itself, and an entry is kept when it may
// not be replaced.
TEST_F(PreparedFiles, APlacedFileIsWholeAndAlone) {
  for (const fw::WriteMode mode : kModes) {
    for (const Before before : kBefores) {
      const std::string what = describe(mode, before);
      fs::remove_all(folder_);
      fs::create_directories(folder_);
      arrange(before);
      const bool kept = mode == fw::WriteMode::KeepExisting && before != Before::Nothing;
      const std::set<std::string> expected = before == Before::Nothing
                                                 ? std::set<std::string>{"outside"}
                                                 : std::set<std::string>{"outside", "map.png"};
      fw::PreparedFile file = fw::prepareFileBytes(target(), {9, 8, 7, 6}, mode);
      EXPECT_EQ(file.empty(), kept) << what;
      if (!kept) expectNothingElseWhilePrepared(expected, what);
      EXPECT_EQ(fs::exists(fs::symlink_status(target())), before != Before::Nothing) << what;

      EXPECT_EQ(file.place(), !kept) << what;
      EXPECT_TRUE(file.empty()) << what;
      EXPECT_EQ(entries(), (std::set<std::string>{"outside", "map.png"})) << what;
      EXPECT_EQ(fw::readFileBytes(outside()), (Bytes{7, 7})) << what;
      if (kept) {
        EXPECT_EQ(fs::is_symlink(target()), before == Before::Link) << what;
        if (before == Before::File) {
          EXPECT_EQ(fw::readFileBytes(target()), (Bytes{1, 2, 3}));
        }
        continue;
      }
      EXPECT_FALSE(fs::is_symlink(target())) << what;
      EXPECT_EQ(fw::readFileBytes(target()), (Bytes{9, 8, 7, 6})) << what;
      if (before == Before::File) {
        EXPECT_EQ(fs::status(target()).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
      }
    }
  }
}

// A file dropped before it is placed leaves the folder as it was.
TEST_F(PreparedFiles, ADiscardedFileLeavesNothing) {
  for (const fw::WriteMode mode : kModes) {
    for (const Before before : {Before::Nothing, Before::Link}) {
      const std::string what = describe(mode, before);
      fs::remove_all(folder_);
      fs::create_directories(folder_);
      arrange(before);
      const std::set<std::string> was = entries();
      fw::prepareFileBytes(target(), {9, 8}, mode);
      EXPECT_EQ(entries(), was) << what;
      EXPECT_EQ(fs::is_symlink(target()), before == Before::Link) << what;
      EXPECT_EQ(fw::readFileBytes(outside()), (Bytes{7, 7})) << what;
    }
  }
}

// The place decides: an entry that appeared after the file was prepared is
// kept without overwriting and replaced with it.
TEST_F(PreparedFiles, AnEntryThatAppearsBeforeThePlaceCounts) {
  for (const fw::WriteMode mode : kModes) {
    fs::remove(target());
    fw::PreparedFile file = fw::prepareFileBytes(target(), {9}, mode);
    ASSERT_FALSE(file.empty());
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    fw::writeFileBytes(target(), theirs);
    const bool replaces = mode == fw::WriteMode::Replace;
    EXPECT_EQ(file.place(), replaces);
    EXPECT_EQ(fw::readFileBytes(target()), replaces ? Bytes{9} : theirs);
    EXPECT_EQ(entries(), std::set<std::string>{"map.png"});
  }
}

// A move hands the file over; assigning over a prepared file discards it.
TEST_F(PreparedFiles, AMoveHandsTheFileOver) {
  fw::PreparedFile first =
      fw::preparePng(folder_ / "first", fw::Image(1, 1, 1), fw::WriteMode::KeepExisting);
  fw::PreparedFile moved(std::move(first));
  EXPECT_TRUE(first.empty());
  EXPECT_FALSE(first.place());
  moved = fw::prepareTga(folder_ / "second", fw::Image(2, 1, 1), fw::WriteMode::Replace);
  EXPECT_TRUE(moved.place());
  EXPECT_EQ(entries(), std::set<std::string>{"second"});
  EXPECT_EQ(fw::loadImage(folder_ / "second").width, 2);
}

// A failure to write leaves nothing: not even the file being prepared.
TEST_F(PreparedFiles, AFailedPrepareLeavesNothing) {
  const fs::path occupied = folder_ / "occupied";
  fs::create_directory(occupied);
  EXPECT_THROW(fw::prepareFileBytes(folder_ / "missing" / "map.png", {1}), std::system_error);
  fw::PreparedFile file = fw::prepareFileBytes(occupied, {1});
  EXPECT_THROW(file.place(), std::system_error);
  EXPECT_TRUE(file.empty());
  EXPECT_EQ(entries(), std::set<std::string>{"occupied"});
}

// A folder that may be written but not read cannot be opened to be flushed;
// files are placed in it all the same. The body first makes sure that the
// folder really cannot be opened for reading, as it can by a user that
// permissions do not stop.
TEST_F(PreparedFiles, AFolderThatMayNotBeReadTakesFiles) {
  fwtest::runUnprivileged([](const fs::path& folder) {
    const fs::path dropBox = folder / "drop";
    fs::create_directory(dropBox);
    fs::permissions(dropBox, fs::perms::owner_write | fs::perms::owner_exec);
    const int opened = ::open(dropBox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int openError = errno;
    if (opened >= 0) ::close(opened);
    ASSERT_EQ(opened, -1) << dropBox << " can be opened for reading";
    ASSERT_EQ(openError, EACCES) << std::strerror(openError);
    for (const fw::WriteMode mode : kModes)
      EXPECT_TRUE(
          fw::writeFileBytes(dropBox / (mode == fw::WriteMode::Replace ? "a" : "b"), {1}, mode));
    fs::permissions(dropBox, fs::perms::owner_all);
    EXPECT_EQ(fw::readFileBytes(dropBox / "a"), Bytes{1});
    EXPECT_EQ(fw::readFileBytes(dropBox / "b"), Bytes{1});
  });
}

}  // namespace
