#include "game/folder_index.h"

#include <gtest/gtest.h>

#include <map>

#include "core/image_files.h"
#include "game/export_plan.h"
#include "game/export_writer.h"
#include "tests/game/texture_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fytest::solidImage;
using fytest::TempTree;

// An index whose listings are counted by folder.
struct CountedIndex {
  std::map<fs::path, int> listings;
  fy::FolderIndex index{[this](const fs::path& folder, std::vector<std::string>& names) {
    ++listings[fs::canonical(folder)];
    return fy::listEntryNames(folder, names);
  }};

  int of(const fs::path& folder) const {
    const auto found = listings.find(fs::canonical(folder));
    return found == listings.end() ? 0 : found->second;
  }
};

ExportRequest freeRequest(const std::string& stem, const fs::path& folder) {
  ExportRequest request;
  request.stem = stem;
  request.width = request.height = 4;
  request.hexrallyStyle = false;
  request.ao = true;
  request.folder = folder;
  return request;
}

// Every question of a planner, a writer and an input check about one
// folder, in whatever spelling, is answered from one listing of it.
TEST(FolderIndex, PlannerWriterAndInputChecksListEachFolderOnce) {
  TempTree tree;
  const fs::path out = tree.makeFolder("out");
  for (int i = 0; i < 50; ++i) tree.write("out/unrelated" + std::to_string(i) + ".dat", "x");
  const fs::path old = tree.write("out/ROCK3_NORMAL.PNG", "old");
  fs::create_directory_symlink(out, tree.root() / "alias");
  const fw::Image map = solidImage(4, 4, {200, 100, 50});
  const ExportMaps maps{&map, &map, &map, &map, &map, nullptr, false};

  CountedIndex counted;
  fy::FileIdentitySet inputs(&counted.index);
  inputs.add(old);
  for (int i = 0; i < 8; ++i) {
    const fs::path folder = i % 2 == 0 ? out : tree.root() / "alias" / ".";
    const ExportPlan plan = planExport(freeRequest("rock" + std::to_string(i) + ".png", folder),
                                       nullptr, counted.index);
    ASSERT_EQ(plan.files.size(), 2u);
    const bool exists = i == 3;
    EXPECT_EQ(plan.files[0].issues.size(), exists ? 1u : 0u) << i;
    EXPECT_EQ(inputs.holdsTarget(plan.files[0].path), exists) << i;
    for (const ExportResult& result : writeExport(plan, maps, false, counted.index))
      EXPECT_EQ(result.status, result.path == plan.files[0].path && exists ? ExportStatus::Skipped
                                                                           : ExportStatus::Written)
          << result.path;
  }
  EXPECT_EQ(counted.of(out), 1);
  EXPECT_EQ(counted.listings.size(), 1u);
}

// A name is its bytes: "\" is a byte of the name, and a name that is not
// UTF-8 is found like any other; bytes from 0x80 up keep their case.
TEST(FolderIndex, NamesAreBytes) {
  TempTree tree;
  const fs::path out = tree.makeFolder("out");
  const fs::path backslash = tree.write("out/Back\\Slash_N.png", "x");
  const fs::path notUtf8 = tree.write("out/\xff\xfeRock_N.png", "x");
  tree.write("out/Ro\xc3\xa9_N.png", "x");
  fy::FolderIndex index;
  const struct {
    const char* name;
    fs::path entry;
  } cases[] = {
      {"BACK\\slash_n.PNG", backslash},
      {"\xff\xferock_n.png", notUtf8},
      {"RO\xc3\x89_N.PNG", {}},
      {"back", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(index.replacedEntry(out / c.name), c.entry) << c.name;
    EXPECT_EQ(fy::replacedEntry(out / c.name), c.entry) << c.name;
    EXPECT_EQ(index.contains(out, c.name, nullptr).found, !c.entry.empty()) << c.name;
  }
}

// The listing is a cache: exact names are asked of the file system, listed
// names of another case are checked to be still there, and the files the
// caller adds are known at once. A folder that cannot be listed is not
// kept.
TEST(FolderIndex, TheListingIsNeverTheLastWord) {
  TempTree tree;
  const fs::path out = tree.makeFolder("out");
  const fs::path variant = tree.write("out/ROCK_AO.PNG", "x");
  CountedIndex counted;
  fy::FolderIndex& index = counted.index;
  EXPECT_EQ(index.replacedEntry(out / "rock_AO.png"), variant);

  const fs::path appeared = tree.write("out/rock_N.png", "theirs");
  EXPECT_TRUE(index.exists(out / "rock_N.png", nullptr).found);
  EXPECT_EQ(index.replacedEntry(out / "rock_N.png"), appeared);
  fs::remove(variant);
  EXPECT_FALSE(index.contains(out, "rock_ao.png", nullptr).found);
  EXPECT_EQ(index.replacedEntry(out / "rock_AO.png"), fs::path());

  const fs::path placed = tree.write("out/Rock_S.png", "ours");
  index.added(placed);
  EXPECT_EQ(index.entry(out, "ROCK_S.PNG"), placed);
  EXPECT_EQ(counted.of(out), 1);

  std::error_code failure = std::make_error_code(std::errc::permission_denied);
  fy::FolderIndex refusing([&](const fs::path& folder, std::vector<std::string>& names) {
    return failure ? failure : fy::listEntryNames(folder, names);
  });
  std::string error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const fy::ExistenceCheck check = refusing.contains(out, "rock_s.png", &error);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(error, failure.message());
    EXPECT_FALSE(refusing.exists(out / "ROCK_N.PNG", &error).ok);
  }
  failure.clear();
  EXPECT_TRUE(refusing.contains(out, "rock_s.png", nullptr).found) << "listed once it can be";
}

// A file that takes a planned name after the folder was listed is never
// replaced: without overwrite it is skipped like any existing file.
TEST(FolderIndex, AFileThatAppearsAfterTheListingIsSkipped) {
  TempTree tree;
  const fs::path out = tree.makeFolder("out");
  const fw::Image map = solidImage(4, 4, {200, 100, 50});
  const ExportMaps maps{&map, &map, &map, &map, &map, nullptr, false};
  fy::FolderIndex index;
  const ExportPlan plan = planExport(freeRequest("rock.png", out), nullptr, index);
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_TRUE(plan.files[1].issues.empty());
  const fs::path theirs = tree.write("out/rock_ao.png", "theirs");

  const std::vector<ExportResult> results = writeExport(plan, maps, false, index);
  EXPECT_EQ(results[0].status, ExportStatus::Written) << results[0].message;
  EXPECT_EQ(results[1].status, ExportStatus::Skipped) << results[1].message;
  EXPECT_EQ(fytest::readText(theirs), "theirs");
}

}  // namespace
