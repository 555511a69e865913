// The batch's own folders and the ways to them, told among the subfolders
// an input folder's listing left out by what that listing gave.

#include "cli/own_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;

uint64_t inodeOf(const fs::path& folder) {
  struct stat info {};
  EXPECT_EQ(::stat(folder.c_str(), &info), 0) << folder;
  return info.st_ino;
}

// A subfolder on the way to an own folder is found by its name in the
// folder the way goes through, whatever inode number the listing gave it:
// the listing of a mount point gives that of the folder it covers. A
// subfolder that the listing gave the inode number of a way is looked at,
// and is not one for that.
TEST(OwnFolders, AWayIsKnownWhateverInodeNumberTheListingGaveIt) {
  const fytest::TempTree tree;
  const fs::path d = tree.makeFolder("d");
  tree.makeFolder("d/sub");
  tree.makeFolder("d/x/maps");
  const uint64_t sub = inodeOf(d / "sub");
  const uint64_t x = inodeOf(d / "x");
  const uint64_t covered = inodeOf(tree.makeFolder("covered"));
  const fwrun::OwnFolders own({d / "x" / "maps"});
  const struct {
    const char* what;
    std::vector<uint64_t> inodes;  // of sub and x
  } cases[] = {
      {"as the folders' own", {sub, x}},
      {"x a mount point", {sub, covered}},
      {"x a mount point over a folder of sub's number", {x, sub}},
  };
  for (const auto& c : cases) {
    fwrun::LeftOutEntries subfolders{d, fwrun::LeftOutReason::Subfolder, {"sub", "x"}, c.inodes};
    own.takeOutOf(subfolders);
    EXPECT_EQ(subfolders.names, std::vector<fs::path>{"sub"}) << c.what;
    EXPECT_EQ(subfolders.inodes, std::vector<uint64_t>{c.inodes[0]}) << c.what;
  }
}

}  // namespace
