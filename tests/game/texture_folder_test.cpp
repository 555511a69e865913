// Located files for a picked file and for a searched folder tree.

#include "game/texture_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include "tests/game/game_fixtures.h"
#include "tests/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using fytest::TempTree;
using Names = std::vector<std::string>;

// Writes each "/"-separated file under the tree's root.
void writeFiles(const TempTree& tree, const Names& files) {
  for (const std::string& file : files) tree.write(file, std::string_view("x"));
}

// The index with its file paths relative to the searched root.
std::map<std::string, std::string> relativeFiles(const fy::FolderTextureIndex& index,
                                                 const fs::path& root) {
  std::map<std::string, std::string> files;
  // lexically_relative works on the path text only, so the expected maps can list short paths
  // relative to the searched root, wherever the temporary tree was made.
  for (const auto& [name, path] : index.files) files[name] = path.lexically_relative(root).string();
  return files;
}

// Candidates order by depth first, then by upper-cased relative path, and only on a tie there by
// the path as found, where 'A' (0x41) sorts before 'a' (0x61); the last case checks that equal
// candidates are not less, as a strict order needs.
TEST(LessFolderCandidate, DepthThenUpperPathThenPathAsFound) {
  const auto candidate = [](int depth, std::string rel) {
    fy::FolderTextureCandidate c;
    c.depth = depth;
    c.upperRelPath = rel;
    for (char& ch : c.upperRelPath)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.relPath = std::move(rel);
    return c;
  };
  const struct {
    fy::FolderTextureCandidate a, b;
    bool less;
  } cases[] = {
      {candidate(1, "z/ROCK.PNG"), candidate(2, "a/b/ROCK.PNG"), true},
      {candidate(2, "b/ROCK.PNG"), candidate(2, "A/ROCK.PNG"), false},
      {candidate(2, "A/ROCK.PNG"), candidate(2, "b/ROCK.PNG"), true},
      {candidate(2, "A/rock.png"), candidate(2, "a/ROCK.PNG"), true},
      {candidate(2, "a/ROCK.PNG"), candidate(2, "A/rock.png"), false},
      {candidate(1, "ROCK.PNG"), candidate(1, "ROCK.PNG"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fy::lessFolderCandidate(c.a, c.b), c.less) << c.a.relPath << " < " << c.b.relPath;
}

// The picked file stands in for the named texture: the entry keeps the texture's upper-cased stem
// with the picked file's upper-cased extension, so rock.raw with stone.Tga gives ROCK.TGA. A
// picked RAW also brings a palette from its own folder, the same-stem ACT ahead of DEFAULT.ACT,
// both found without case; a JPG, an extensionless file or an empty texture name gives nothing.
TEST(LocatedEntriesFor, PickedFileStandsInForTheTexture) {
  TempTree tree;
  writeFiles(tree, {"own/stone.raw", "own/STONE.ACT", "own/Default.act", "def/stone.raw",
                    "def/DEFAULT.ACT", "bare/stone.raw", "pics/stone.png", "pics/stone.Tga",
                    "pics/stone.jpg", "pics/stone"});
  const fs::path r = tree.root();
  const struct {
    const char* texture;
    fs::path file;
    fy::LocatedEntries expected;
  } cases[] = {
      {"ROCK.RAW", r / "pics/stone.png", {{"ROCK.PNG", r / "pics/stone.png"}}},
      {"rock.raw", r / "pics/stone.Tga", {{"ROCK.TGA", r / "pics/stone.Tga"}}},
      {"ROCK.RAW",
       r / "own/stone.raw",
       {{"ROCK.RAW", r / "own/stone.raw"}, {"ROCK.ACT", r / "own/STONE.ACT"}}},
      {"ROCK.RAW",
       r / "def/stone.raw",
       {{"ROCK.RAW", r / "def/stone.raw"}, {"ROCK.ACT", r / "def/DEFAULT.ACT"}}},
      {"ROCK.RAW", r / "bare/stone.raw", {{"ROCK.RAW", r / "bare/stone.raw"}}},
      {"ROCK.RAW", r / "pics/stone.jpg", {}},
      {"ROCK.RAW", r / "pics/stone", {}},
      {"", r / "pics/stone.png", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fy::locatedEntriesFor(c.texture, c.file), c.expected) << c.texture << " " << c.file;
}

// Each case indexes a fresh Search folder and checks the entered files, relative to the root, and
// the warnings. When a stem matches several files, one warning names the file the game would use,
// here a/ROCK.PNG even over a shallower RAW; palettes raise no warning, and generated maps such as
// rock_N, unwanted stems and other extensions are ignored.
TEST(IndexTextureFolder, Table) {
  const struct {
    const char* what;
    Names files;
    Names textures;
    std::map<std::string, std::string> expected;
    Names warnings;
  } cases[] = {
      {"a PNG deeper than a RAW: both entered, the game takes the PNG",
       {"a/ROCK.PNG", "ROCK.RAW"},
       {"ROCK.RAW"},
       {{"ROCK.PNG", "a/ROCK.PNG"}, {"ROCK.RAW", "ROCK.RAW"}},
       {"several matches for ROCK; the game would use a/ROCK.PNG"}},
      {"same depth: upper-case paths decide",
       {"b/ROCK.PNG", "A/ROCK.PNG"},
       {"rock.raw"},
       {{"ROCK.PNG", "A/ROCK.PNG"}},
       {"several matches for ROCK; the game would use A/ROCK.PNG"}},
      {"the shallowest wins",
       {"deep/er/wall.tga", "x/Wall.TGA"},
       {"WALL.RAW"},
       {{"WALL.TGA", "x/Wall.TGA"}},
       {"several matches for WALL; the game would use x/Wall.TGA"}},
      {"a RAW takes its own folder's palette, never another folder's",
       {"t/ROCK.RAW", "t/DEFAULT.ACT", "p/ROCK.ACT", "u/WALL.RAW", "u/wall.act", "u/DEFAULT.ACT",
        "v/FLAG.RAW"},
       {"ROCK.RAW", "WALL.RAW", "FLAG.RAW", "MOSS.RAW"},
       {{"ROCK.RAW", "t/ROCK.RAW"},
        {"ROCK.ACT", "t/DEFAULT.ACT"},
        {"WALL.RAW", "u/WALL.RAW"},
        {"WALL.ACT", "u/wall.act"},
        {"FLAG.RAW", "v/FLAG.RAW"}},
       {}},
      {"only wanted stems and image extensions",
       {"ROCK.JPG", "ROCK", "MOSS.PNG", "sub/rock_N.png"},
       {"ROCK.RAW"},
       {},
       {}},
      {"no names", {"ROCK.PNG"}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    TempTree tree;
    const fs::path root = tree.makeFolder("Search");
    for (const std::string& file : c.files) tree.write("Search/" + file, std::string_view("x"));
    const fy::FolderTextureIndex index = fy::indexTextureFolder(root, c.textures);
    EXPECT_EQ(relativeFiles(index, root), c.expected) << c.what;
    EXPECT_EQ(index.warnings, c.warnings) << c.what;
  }
}

// Appending an empty element gives the root a trailing separator; the root's own DEFAULT.ACT must
// still be paired with ROCK.RAW, and sub/default.act, found without case, with WALL.RAW.
TEST(IndexTextureFolder, RootWithATrailingSeparatorKeepsItsDefaultPalette) {
  TempTree tree;
  writeFiles(tree, {"Search/ROCK.RAW", "Search/DEFAULT.ACT", "Search/sub/WALL.RAW",
                    "Search/sub/default.act"});
  const fs::path root = tree.root() / "Search";
  const fy::FolderTextureIndex index = fy::indexTextureFolder(root / "", {"ROCK.RAW", "WALL.RAW"});
  EXPECT_EQ(relativeFiles(index, root),
            (std::map<std::string, std::string>{{"ROCK.RAW", "ROCK.RAW"},
                                                {"ROCK.ACT", "DEFAULT.ACT"},
                                                {"WALL.RAW", "sub/WALL.RAW"},
                                                {"WALL.ACT", "sub/default.act"}}));
}

// A regular file, a missing path and an empty path each give an empty index rather than failing.
TEST(IndexTextureFolder, RootsThatAreNoFolders) {
  TempTree tree;
  const fs::path file = tree.write("ROCK.PNG", std::string_view("x"));
  EXPECT_TRUE(fy::indexTextureFolder(file, {"ROCK.RAW"}).files.empty());
  EXPECT_TRUE(fy::indexTextureFolder(tree.root() / "none", {"ROCK.RAW"}).files.empty());
  EXPECT_TRUE(fy::indexTextureFolder({}, {"ROCK.RAW"}).files.empty());
}

// Runs without privileges so clearing a folder's permissions really blocks reading it. Linked
// folders, a linked file, a link looping back to the root and the locked folder are all skipped
// with no warning; only the real file under open is found.
TEST(IndexTextureFolder, SkipsLinksAndUnreadableFolders) {
  fwtest::runUnprivileged([](const fs::path&) {
    TempTree tree;
    const fs::path root = tree.makeFolder("Search");
    const fs::path outside = tree.write("Outside/ROCK.PNG", std::string_view("x"));
    fs::create_directory_symlink(outside.parent_path(), root / "linked");
    fs::create_symlink(outside, root / "WALL.PNG");
    fs::create_directory_symlink(root, root / "loop");
    const fs::path locked = tree.write("Search/locked/MOSS.PNG", std::string_view("x"));
    tree.write("Search/open/MOSS.TGA", std::string_view("x"));
    fs::permissions(locked.parent_path(), fs::perms::none);

    const fy::FolderTextureIndex index =
        fy::indexTextureFolder(root, {"ROCK.RAW", "WALL.RAW", "MOSS.RAW"});
    // Restored before the checks so the temporary tree can remove the locked folder when it is
    // destroyed.
    fs::permissions(locked.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(relativeFiles(index, root),
              (std::map<std::string, std::string>{{"MOSS.TGA", "open/MOSS.TGA"}}));
    EXPECT_EQ(index.warnings, Names{});
  });
}

// Nested folders whose full path runs past the system's path limit, with one
// file at the bottom: nothing past the limit can be read, even by the
// superuser. Made and removed through folder descriptors, since paths that
// long cannot be used whole.
class OverlongChain {
 public:
  // Each level is one 200-character segment, so kLevels levels together exceed PATH_MAX; for
  // example a PATH_MAX of 4096 gives 21 levels, 4200 characters below the parent.
  static constexpr int kLevels = PATH_MAX / 200 + 1;

  // Each level is made and opened through the previous level's descriptor, so the full path is
  // never formed; folders_ ends with kLevels + 1 descriptors, the bottom folder last, where the
  // file is created and closed at once.
  OverlongChain(const fs::path& parent, const char* bottomFile) : bottomFile_(bottomFile) {
    folders_.push_back(::open(parent.c_str(), O_RDONLY | O_DIRECTORY));
    for (int level = 0; level < kLevels; ++level) {
      ::mkdirat(folders_.back(), segment().c_str(), 0755);
      folders_.push_back(::openat(folders_.back(), segment().c_str(), O_RDONLY | O_DIRECTORY));
    }
    ::close(::openat(folders_.back(), bottomFile, O_CREAT | O_WRONLY, 0644));
  }
  // Undoes the construction bottom up: removes the file, then for each level closes its descriptor
  // and removes it through its parent's still-open descriptor, which is closed in the next round,
  // the first one last.
  ~OverlongChain() {
    ::unlinkat(folders_.back(), bottomFile_, 0);
    for (size_t i = folders_.size() - 1; i > 0; --i) {
      ::close(folders_[i]);
      ::unlinkat(folders_[i - 1], segment().c_str(), AT_REMOVEDIR);
    }
    ::close(folders_.front());
  }
  // Copies would close the same descriptors and remove the same folders twice.
  OverlongChain(const OverlongChain&) = delete;
  OverlongChain& operator=(const OverlongChain&) = delete;

  // Every level has the same name, so the destructor can remove any level knowing only its parent.
  static std::string segment() { return std::string(200, 'd'); }
  // Whether the bottom file was made.
  bool made() const { return ::faccessat(folders_.back(), bottomFile_, F_OK, 0) == 0; }

 private:
  const char* bottomFile_;
  std::vector<int> folders_;
};

// Needs no permission change, since the bottom file cannot be reached by any user. Indexing must
// not throw or warn, and must still find WALL.PNG inside the chain's first folder and MOSS.PNG in
// a plain folder.
TEST(IndexTextureFolder, WhatCannotBeReadIsSkippedQuietly) {
  TempTree tree;
  const fs::path root = tree.makeFolder("Search");
  tree.write("Search/open/MOSS.PNG", std::string_view("x"));
  const OverlongChain chain(root, "ROCK.PNG");
  ASSERT_TRUE(chain.made());
  tree.write("Search/" + OverlongChain::segment() + "/WALL.PNG", std::string_view("x"));

  // Declared first so ASSERT_NO_THROW wraps only the assignment.
  fy::FolderTextureIndex index;
  ASSERT_NO_THROW(index = fy::indexTextureFolder(root, {"ROCK.RAW", "WALL.RAW", "MOSS.RAW"}));
  EXPECT_EQ(relativeFiles(index, root), (std::map<std::string, std::string>{
                                            {"MOSS.PNG", "open/MOSS.PNG"},
                                            {"WALL.PNG", OverlongChain::segment() + "/WALL.PNG"}}));
  EXPECT_TRUE(index.warnings.empty());
}

// The only file lies 64 folders down and must still be found; the texture is named by a bare stem
// without extension.
TEST(IndexTextureFolder, DeepTreesNeedNoRecursion) {
  TempTree tree;
  std::string rel;
  for (int level = 0; level < 64; ++level) rel += "d/";
  tree.write("Search/" + rel + "ROCK.PNG", std::string_view("x"));
  const fy::FolderTextureIndex index = fy::indexTextureFolder(tree.root() / "Search", {"ROCK"});
  EXPECT_EQ(relativeFiles(index, tree.root() / "Search"),
            (std::map<std::string, std::string>{{"ROCK.PNG", rel + "ROCK.PNG"}}));
}

}  // namespace
