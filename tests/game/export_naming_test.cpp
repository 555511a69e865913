/*
 * Checks the naming rules for exported maps: the stem taken from a source path, the power-of-two
 * test, the per-kind display names and file suffixes, and how exportFileName builds a name. Under
 * the game style the stem is lowered and a fixed suffix and the format's extension are added.
 * Under the free style a per-kind pattern supplies the name, with {stem} filled in. fileNameFault
 * then tells whether a name as made is fine, empty, not plain because of the pattern, or not plain
 * because of the source.
 */
#include "game/export_naming.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ExportNaming, FileStemTakesTheLastComponentUpToItsLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"Rock_A.raw", "Rock_A"}, {"C:\\art\\rock.v2.png", "rock.v2"},
      {"dir.x/file", "file"},   {"a/b\\c", "c"},
      {"noext", "noext"},       {".hidden", ""},
      {"folder/", ""},          {"", ""}};
  for (const auto& [name, stem] : cases) EXPECT_EQ(fileStem(name), stem) << name;
}

TEST(ExportNaming, PowersOfTwo) {
  for (int n : {1, 2, 64, 2048, 1 << 30}) EXPECT_TRUE(isPowerOfTwo(n)) << n;
  // 0, negatives and INT_MIN are not powers of two; 1 << 30 is the largest one an int holds.
  for (int n : {0, -2, 3, 100, INT_MIN, INT_MAX}) EXPECT_FALSE(isPowerOfTwo(n)) << n;
}

TEST(ExportNaming, KindNamesAndSuffixes) {
  EXPECT_EQ(mapKindName(kExportAo), "AO map");
  EXPECT_EQ(mapKindName(kExportDisplacement), "displacement map");
  EXPECT_EQ(mapKindSuffix(kExportNormal), "_N");
  EXPECT_EQ(mapKindSuffix(kExportSpecular), "_S");
  // Kinds outside the table give empty strings rather than failing.
  EXPECT_EQ(mapKindName(4), "");
  EXPECT_EQ(mapKindSuffix(-1), "");
}

TEST(ExportNaming, GameStyleNamesLowerTheStemAndKeepTheSuffix) {
  ExportRequest request;
  request.stem = "textures/Rock_A.raw";
  // "textures/Rock_A.raw" gives the stem Rock_A, lowered to rock_a, while the suffix keeps its
  // capitals.
  EXPECT_EQ(exportFileName(request, kExportNormal), "rock_a_N.png");
  EXPECT_EQ(exportFileName(request, kExportAo), "rock_a_AO.png");
  request.format = kExportTga;
  EXPECT_EQ(exportFileName(request, kExportDisplacement), "rock_a_D.tga");
  request.stem = "\xC3\x84pfel.png";  // non-ASCII bytes stay as they are
  EXPECT_EQ(exportFileName(request, kExportSpecular), "\xC3\x84pfel_S.tga");
}

TEST(ExportNaming, FreeStylePatternsReplaceEveryStemOnce) {
  ExportRequest request;
  request.hexrallyStyle = false;
  request.stem = "Rock.png";
  EXPECT_EQ(exportFileName(request, kExportSpecular), "Rock_specular.png");
  const std::pair<const char*, const char*> cases[] = {
      {"{stem}-{stem}", "Rock-Rock.png"},
      {"plain", "plain.png"},
      {"{ste{stem}m}", "{steRockm}.png"},
      {"{stem", "{stem.png"},
  };
  // Every complete {stem} is replaced; in "{ste{stem}m}" only the inner one is whole, and an
  // unclosed "{stem" stays as text.
  for (const auto& [pattern, name] : cases) {
    request.patterns.normal = pattern;
    EXPECT_EQ(exportFileName(request, kExportNormal), name) << pattern;
  }
  // A stem that itself reads "{stem}" is inserted, not expanded again.
  request.stem = "{stem}.raw";
  request.patterns.normal = "{stem}{stem}";
  request.format = kExportTga;
  EXPECT_EQ(exportFileName(request, kExportNormal), "{stem}{stem}.tga");
}

// The fault comes from the name as made, so a stem can cause it too; it is
// the pattern's only when the pattern makes a name that is not plain of any
// stem.
TEST(ExportNaming, FileNameFaults) {
  const struct {
    const char* stem;
    const char* pattern;
    FileNameFault fault;
  } cases[] = {
      {"Rock.png", "{stem}_n", FileNameFault::None},
      {"Rock.png", "..{stem}..", FileNameFault::None},
      {"Rock.png", "", FileNameFault::Empty},
      {".png", "{stem}", FileNameFault::Empty},
      {"Rock.png", "../{stem}", FileNameFault::NotPlain},
      {"Rock.png", "a\\{stem}", FileNameFault::NotPlain},
      {"Rock.png", "C:{stem}", FileNameFault::NotPlain},
      {"a:b.png", "{stem}", FileNameFault::SourceNotPlain},
      {"a:b.png", "x_{stem}_{stem}", FileNameFault::SourceNotPlain},
      {"a:b.png", "C:{stem}", FileNameFault::NotPlain},
      {"a:b.png", "{stem}/x", FileNameFault::NotPlain},
      {"a:b.png", "no_stem", FileNameFault::None},
  };
  for (const auto& c : cases) {
    ExportRequest request;
    request.hexrallyStyle = false;
    request.stem = c.stem;
    request.format = kExportTga;
    request.patterns.ao = c.pattern;
    EXPECT_EQ(fileNameFault(request, kExportAo), c.fault) << c.stem << " " << c.pattern;
  }
  // The game's style has no pattern: only the stem can be at fault.
  ExportRequest request;
  request.stem = "a:b.png";
  EXPECT_EQ(fileNameFault(request, kExportNormal), FileNameFault::SourceNotPlain);
}

}  // namespace
