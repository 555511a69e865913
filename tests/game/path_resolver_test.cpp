/*
 * Tests the path helpers. joinWindowsPath joins text by Windows rules on any platform,
 * isContainedName refuses names that could leave a folder, and pathFromUtf8 converts UTF-8 text.
 * resolveNoCase finds a real file or folder by matching each component without regard to case.
 * resolveNoCase returns an empty path on a failed match, a missing root or an escape from the
 * root, unless ParentSteps::allow is passed.
 */
#include "game/path_resolver.h"

#include <gtest/gtest.h>

#include <system_error>

#include "tests/game/game_fixtures.h"

namespace {

using fytest::TempTree;

TEST(WindowsPathJoin, Table) {
  const struct {
    const char* root;
    const char* entry;
    const char* joined;
  } cases[] = {
      {"D:\\Games\\Hex", "system\\ui.pod", "D:\\Games\\Hex\\system\\ui.pod"},
      {"D:\\Games\\Hex\\", "system\\ui.pod", "D:\\Games\\Hex\\system\\ui.pod"},
      {"D:\\Games\\Hex/", "system/truck.pod", "D:\\Games\\Hex/system/truck.pod"},
      {"D:", "system\\ui.pod", "D:system\\ui.pod"},
      {"", "system\\ui.pod", "system\\ui.pod"},
      {"D:\\Games", "C:\\Other\\extra.pod", "C:\\Other\\extra.pod"},
      {"D:\\Games", "\\system\\ui.pod", "D:\\system\\ui.pod"},
      {"D:\\Games", "/system/ui.pod", "D:/system/ui.pod"},
      {"\\\\server\\share\\Hex", "\\x.pod", "\\\\server\\x.pod"},
      {"D:\\Games", "\\\\server\\share\\x.pod", "\\\\server\\share\\x.pod"},
      {"D:\\Games", "d:x.pod", "D:\\Games\\x.pod"},
      {"D:\\Games", "E:x.pod", "E:x.pod"},
      {"D:\\Games", "", "D:\\Games\\"},
      {"/games/hex", "system\\ui.pod", "/games/hex\\system\\ui.pod"},
      {"/games/hex", "\\system\\ui.pod", "\\system\\ui.pod"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fy::joinWindowsPath(c.root, c.entry), c.joined) << c.root << " + " << c.entry;
}

// A name is contained when it is non-empty, relative and without a drive, has no ".." component,
// is valid UTF-8 and holds no NUL. "..x.raw" passes because its component is not exactly "..".
TEST(ContainedName, RefusesNamesThatLeaveTheFolder) {
  const struct {
    std::string name;
    bool contained;
  } cases[] = {
      {"ROCK.RAW", true},
      {"sub\\rock.raw", true},
      {"a/b/c", true},
      {"..x.raw", true},
      {"", false},
      {"..", false},
      {"..\\x.raw", false},
      {"a/../../x", false},
      {"\\x.raw", false},
      {"/etc/passwd", false},
      {"C:x.raw", false},
      {"c:\\x", false},
      {"bad\xff.raw", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(fy::isContainedName(c.name), c.contained) << c.name;
}

TEST(Utf8, PathConversion) {
  EXPECT_EQ(fy::pathFromUtf8("Art/Rock.raw"), std::filesystem::path("Art/Rock.raw"));
  // Invalid UTF-8 throws std::system_error instead of giving a path.
  EXPECT_THROW(fy::pathFromUtf8("\xff"), std::system_error);
}

// Each component matches whatever its case, and either separator splits them. A missing component,
// a step through a file as if it were a folder, and an empty root each give an empty path.
TEST(ResolveNoCase, MatchesEveryComponentWithoutRegardToCase) {
  TempTree tree;
  const auto file = tree.write("System/GAME.POD", "x");
  tree.write("Art/Rock.raw", "r");
  EXPECT_EQ(fy::resolveNoCase(tree.root(), "system\\game.pod"), file);
  EXPECT_EQ(fy::resolveNoCase(tree.root(), "SYSTEM/game.POD"), file);
  EXPECT_EQ(fy::resolveNoCase(tree.root(), "System/GAME.POD"), file);
  EXPECT_EQ(fy::resolveNoCase(tree.root(), "system"), tree.root() / "System");
  EXPECT_TRUE(fy::resolveNoCase(tree.root(), "system\\none.pod").empty());
  EXPECT_TRUE(fy::resolveNoCase(tree.root(), "art\\rock.raw\\x").empty());
  EXPECT_TRUE(fy::resolveNoCase({}, "art").empty());
}

// ".." steps and absolute paths are refused by default, even when the target exists.
// ParentSteps::allow lets the same relative path climb out of the root.
TEST(ResolveNoCase, NeverLeavesTheRootUnlessParentStepsAreAllowed) {
  TempTree tree;
  tree.write("outside.txt", "secret");
  const auto game = tree.makeFolder("Game/Art");
  const auto root = tree.root() / "Game";
  EXPECT_TRUE(fy::resolveNoCase(root, "..\\outside.txt").empty());
  EXPECT_TRUE(fy::resolveNoCase(root, "art\\..\\..\\outside.txt").empty());
  EXPECT_TRUE(fy::resolveNoCase(root, (tree.root() / "outside.txt").string()).empty());
  EXPECT_FALSE(fy::resolveNoCase(root, "art\\..\\..\\OUTSIDE.TXT", fy::ParentSteps::allow).empty());
}

}  // namespace
