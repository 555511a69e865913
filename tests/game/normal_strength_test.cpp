/*
 * Tests that readGameNormalStrength finds SYSTEM/Behemoth.INI under a game folder whatever the
 * case of its name. It takes the normalstrength key from the [graphics] section and returns the
 * value divided by 100, kept within 0 to 3, along with a source text. When there is no usable key,
 * file or folder, the result is 2.2 with source "default". findIniNormalStrength is the text-only
 * parser, and it returns nullopt when no value can be read.
 */
#include "game/normal_strength.h"

#include <gtest/gtest.h>

#include "tests/game/game_fixtures.h"

namespace {

// The table shows the rules. Section and key names ignore case, and quotes, spaces and a trailing
// "; comment" are stripped. An empty value, a key outside [graphics] and "[ graphics ]" with
// spaces all give the default. Leading digits are read from "+70x" as 70. Only the upper clamp is
// named in the source: 400 gives 3.0 "clamped", and 99999999999 is reported as 1000000000.
// Negative and non-numeric values give 0 with no note.
TEST(NormalStrength, IniTable) {
  const struct {
    std::string ini;
    float strength;
    std::string source;
  } cases[] = {
      {"[graphics]\nnormalstrength=220\n", 2.2f, "behemoth.ini"},
      {"[graphics]\nnormalstrength = \"150\"\n", 1.5f, "behemoth.ini"},
      {"[Graphics]\nNormalStrength=400\n", 3.0f, "behemoth.ini 400, clamped"},
      {"[graphics]\nnormalstrength=300", 3.0f, "behemoth.ini"},
      {"[graphics]\nnormalstrength=-20\n", 0.0f, "behemoth.ini"},
      {"[graphics]\nnormalstrength=abc\n", 0.0f, "behemoth.ini"},
      {"[graphics]\nnormalstrength=180 ; comment\n", 1.8f, "behemoth.ini"},
      {"[graphics]\nnormalstrength=\nnormalstrength=100\n", 2.2f, "default"},
      {"normalstrength=100\n[graphics]\n", 2.2f, "default"},
      {"[graphics]\n[sound]\nnormalstrength=100\n", 2.2f, "default"},
      {"[graphics]\n; normalstrength=100\nnormalstrength=120", 1.2f, "behemoth.ini"},
      {"[graphics]\nnormalstrength=99999999999\n", 3.0f, "behemoth.ini 1000000000, clamped"},
      {"[graphics]\r\n  detail=3\r\nnormalstrength=50\r\n", 0.5f, "behemoth.ini"},
      {"[ graphics ]\nnormalstrength=50\n", 2.2f, "default"},
      {"[graphics]\nnormalstrength\nnormalstrength=+70x\n", 0.7f, "behemoth.ini"},
  };
  // Each case gets a fresh folder, so no earlier file can answer for a later case.
  for (const auto& c : cases) {
    fytest::TempTree tree;
    tree.write("SYSTEM/Behemoth.INI", c.ini);
    const fy::GameNormalStrength result = fy::readGameNormalStrength(tree.root());
    EXPECT_EQ(result.strength, c.strength) << c.ini;
    EXPECT_EQ(result.source, c.source) << c.ini;
  }
}

// An empty path and a folder with no INI both give the default. A quoted empty value gives no
// number at all.
TEST(NormalStrength, MissingFileOrFolderGivesTheDefault) {
  fytest::TempTree tree;
  for (const auto& folder : {std::filesystem::path(), tree.root()}) {
    const fy::GameNormalStrength result = fy::readGameNormalStrength(folder);
    EXPECT_EQ(result.strength, 2.2f);
    EXPECT_EQ(result.source, "default");
  }
  EXPECT_EQ(fy::findIniNormalStrength("[graphics]\nnormalstrength=\"\"\n"), std::nullopt);
}

}  // namespace
