/*
 * Tests loading textures. loadSourceImage decodes RAW files with an ACT palette, searched beside
 * the file and then in the game's Art folder, and passes other formats to the core decoder. It
 * adds to a warnings list for short or default palettes. loadGameTexture finds an Art texture
 * through a GameData's PODs or its loose Art folder and reports the POD entry name and loose file
 * path it used. The path_checks helpers compare paths by key or by on-disk identity and test for
 * files without regard to case.
 */
#include "game/source_image.h"

#include <gtest/gtest.h>

#include "game/path_checks.h"
#include "tests/game/texture_fixtures.h"
#include "tests/message_of.h"

namespace {

namespace fs = std::filesystem;
using fytest::Bytes;
using fytest::bytesOf;
using fytest::pngBytes;
using fytest::rampPalette;
using fytest::rampRaw;
using fytest::solidImage;
using fytest::TempTree;
using Warnings = std::vector<std::string>;

// UTF-8 bytes spliced into the expected fallback-palette warning.
const char* kEmDash = "\xE2\x80\x94";

// Runs the action and returns the message of the std::runtime_error it throws.
std::string failure(const std::function<void()>& action) {
  return fwtest::messageOf<std::runtime_error>(action);
}

// ROCK.act beside rock.raw is found despite the case difference, and an 800-byte palette, longer
// than 768, raises no warning. 4096 bytes give a 64x64 image with 4 channels.
TEST(SourceImage, RawPaletteSearchOrderAndWarnings) {
  TempTree tree;
  const fs::path own = tree.write("pics/rock.raw", rampRaw(4096));
  tree.write("pics/ROCK.act", rampPalette(800));
  Warnings warnings;
  fw::Image image = fy::loadSourceImage(own, {}, warnings);
  EXPECT_EQ(fw::shapeText(image.width, image.height, image.channels), "64x64x4");
  EXPECT_EQ(image.texel(1, 0, 0), 4);
  EXPECT_TRUE(warnings.empty());

  // With no LONE.ACT, default.act in the same folder is used. Two warnings follow in order: the
  // short palette (10 of 768 bytes), then the fallback, with names shown upper-cased.
  const fs::path lone = tree.write("pics/Lone.Raw", rampRaw(1024));
  const fs::path fallback = tree.write("pics/default.act", rampPalette(10));
  fy::loadSourceImage(lone, {}, warnings);
  EXPECT_EQ(warnings,
            (Warnings{"short palette: " + fallback.string() + " is 10 bytes (needs 768)",
                      std::string("no LONE.ACT beside LONE.RAW; using DEFAULT.ACT (rare ") +
                          kEmDash + " check the palette)"}));

  // A RAW with no palette beside it and no game folder throws. Given the game folder,
  // Game/ART/Default.Act is found without regard to case, and only the fallback warning is added.
  const fs::path other = tree.write("elsewhere/x.raw", rampRaw(1024));
  EXPECT_EQ(failure([&] { fy::loadSourceImage(other, {}, warnings); }),
            "no palette for X.RAW: there is no X.ACT beside it and no DEFAULT.ACT in its folder or "
            "the game's Art folder");
  tree.write("Game/ART/Default.Act", rampPalette(768));
  warnings.clear();
  fy::loadSourceImage(other, tree.root() / "Game", warnings);
  EXPECT_EQ(warnings, Warnings{fy::defaultPaletteWarning("X")});
}

// The length must be 1024, 4096 or 65536 bytes. The palette is looked for first, so the huge file
// reports a missing palette until huge.act exists. After that it fails on its length, 8 << 30 =
// 8589934592. A missing file fails with "cannot open".
TEST(SourceImage, RawLengthIsCheckedBeforeTheFileIsRead) {
  TempTree tree;
  const fs::path bad = tree.write("bad.raw", Bytes(1000));
  tree.write("BAD.ACT", rampPalette(768));
  Warnings warnings;
  EXPECT_EQ(failure([&] { fy::loadSourceImage(bad, {}, warnings); }),
            "BAD.RAW: RAW texture is 1000 bytes; only 1024, 4096 and 65536 are valid");
  // A sparse file of 8 GiB: refused by its size alone.
  const fs::path huge = tree.write("huge.raw", Bytes());
  fs::resize_file(huge, uintmax_t{8} << 30);
  EXPECT_EQ(failure([&] { fy::loadSourceImage(huge, {}, warnings); }),
            "no palette for HUGE.RAW: there is no HUGE.ACT beside it and no DEFAULT.ACT in its "
            "folder or the game's Art folder");
  tree.write("huge.act", rampPalette(768));
  EXPECT_EQ(failure([&] { fy::loadSourceImage(huge, {}, warnings); }),
            "HUGE.RAW: RAW texture is 8589934592 bytes; only 1024, 4096 and 65536 are valid");
  EXPECT_EQ(failure([&] { fy::loadSourceImage(tree.root() / "none.raw", {}, warnings); }),
            "cannot open " + (tree.root() / "none.raw").string());
}

// The last extension picks the decoder, so "x.RAW.png" is decoded as a PNG and keeps its 2
// channels.
TEST(SourceImage, OtherFilesGoToTheCoreDecoder) {
  TempTree tree;
  const fs::path png = tree.write("x.RAW.png", pngBytes(solidImage(3, 2, {1, 2})));
  Warnings warnings;
  const fw::Image image = fy::loadSourceImage(png, {}, warnings);
  EXPECT_EQ(fw::shapeText(image.width, image.height, image.channels), "3x2x2");
  EXPECT_TRUE(warnings.empty());
}

// Names are upper-cased and looked up as ART\<NAME>. The label receives the POD entry name. A
// 100-byte DEFAULT.ACT in the POD gives the short-palette warning before the fallback warning.
// "a.b.raw" finds A.B.ACT, so the palette stem keeps every dot but the last. The file in the Work
// folder's Art is not found, so the lookup skips the work folder.
TEST(GameTextureSource, LoadsFromTheGameOnly) {
  TempTree tree;
  tree.write("Game/pod.ini", fytest::podIni(1, {"art.pod"}));
  tree.write("Game/ART.POD", fytest::makePod({{"ART\\ROCK.RAW", rampRaw(1024)},
                                              {"ART\\DEFAULT.ACT", rampPalette(100)},
                                              {"ART\\A.B.RAW", rampRaw(1024)},
                                              {"ART\\A.B.ACT", rampPalette(768)},
                                              {"ART\\PLAIN", bytesOf("x")},
                                              {"ART\\T.V.PNG", pngBytes(solidImage(2, 2, {7}))},
                                              {"ART\\BAD.RAW", Bytes(5)},
                                              {"ART\\BAD.ACT", rampPalette(768)}}));
  tree.write("Work/Art/plain", "work copy");
  tree.write("Work/Art/workonly.png", pngBytes(solidImage(2, 2, {7})));
  fy::GameData data(tree.root() / "Game");
  auto layers = std::make_shared<fy::LookupLayers>();
  layers->workFolder = tree.root() / "Work";
  data.layers = layers;

  Warnings warnings;
  std::string label;
  fw::Image rock = fy::loadGameTexture(data, "rock.raw", warnings, &label);
  EXPECT_EQ(label, "ART\\ROCK.RAW");
  EXPECT_EQ(rock.channels, 4);
  EXPECT_EQ(warnings, (Warnings{"short palette for ROCK.RAW: 100 bytes (needs 768)",
                                fy::defaultPaletteWarning("ROCK")}));
  warnings.clear();
  fy::loadGameTexture(data, "a.b.raw", warnings, nullptr);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(fy::loadGameTexture(data, "t.v.png", warnings, nullptr).channels, 1);
  EXPECT_EQ(failure([&] { fy::loadGameTexture(data, "plain", warnings, nullptr); }),
            "PLAIN is not a RAW, PNG or TGA texture");
  EXPECT_EQ(failure([&] { fy::loadGameTexture(data, "none.png", warnings, nullptr); }),
            "NONE.PNG was not found in the game's Art folders");
  EXPECT_EQ(failure([&] { fy::loadGameTexture(data, "workonly.png", warnings, nullptr); }),
            "WORKONLY.PNG was not found in the game's Art folders");
  EXPECT_EQ(failure([&] { fy::loadGameTexture(data, "bad.raw", warnings, nullptr); }),
            "cannot load BAD.RAW: RAW texture is 5 bytes; only 1024, 4096 and 65536 are valid");
  // A GameData with its POD list cleared can no longer find the POD-held ROCK.RAW.
  fy::GameData bare(tree.root() / "Game");
  bare.pods.clear();
  bare.podNames.clear();
  EXPECT_EQ(failure([&] { fy::loadGameTexture(bare, "rock.raw", warnings, nullptr); }),
            "ROCK.RAW was not found in the game's Art folders");
  // For a texture that comes from a POD entry, the file out-parameter is set to an empty path.
  fs::path file = "unchanged";
  fy::loadGameTexture(data, "t.v.png", warnings, nullptr, &file);
  EXPECT_EQ(file, fs::path());  // an entry of the POD
  const fs::path loose = tree.write("Game/Art/ROCK.RAW", rampRaw(1024));
  // With a loose Game/Art/ROCK.RAW present and preferLoose set, the loose file is used and its
  // path is returned.
  data.preferLoose = true;
  fy::loadGameTexture(data, "rock.raw", warnings, nullptr, &file);
  EXPECT_EQ(file, loose);
  // bare now finds the loose ROCK.RAW, but with no POD there is no DEFAULT.ACT, so the error is
  // about the palette instead of a missing texture.
  EXPECT_EQ(failure([&] { fy::loadGameTexture(bare, "rock.raw", warnings, nullptr); }),
            "no palette for ROCK.RAW: there is no ROCK.ACT and no DEFAULT.ACT in the game's Art "
            "folders");
}

// pathKey folds letter case, separator kind, repeated and trailing separators and ".." steps, so
// the two Windows spellings share a key. "/" keeps its single slash.
TEST(PathChecks, KeysAndSamePath) {
  EXPECT_EQ(fy::pathKey("C:\\Games\\Hex\\ART\\"), fy::pathKey("c:/games/hex/art"));
  EXPECT_EQ(fy::pathKey("/a/b/../C//"), "/a/c");
  EXPECT_EQ(fy::pathKey("/"), "/");
  TempTree tree;
  // Neither path exists, and they count as the same despite case and a trailing slash.
  EXPECT_TRUE(fy::samePath(tree.root() / "Missing", tree.root() / "missing/"));
  const fs::path a = tree.makeFolder("Art");
  const fs::path b = tree.makeFolder("art");
  EXPECT_FALSE(fy::samePath(a, b));  // two folders on a case-sensitive file system
  // The ".." after a folder "x" that doesn't exist still reduces to Art.
  EXPECT_TRUE(fy::samePath(a, tree.root() / "x" / ".." / "Art"));
  EXPECT_FALSE(fy::samePath(a, tree.root() / "Other"));
}

// The inputs a writer must not replace are known by what they are on disk:
// every path that reaches the file, and only those.
TEST(PathChecks, InputsAreKnownByIdentityNotSpelling) {
  TempTree tree;
  const fs::path file = tree.write("Tex/Rock.png", "x");
  // A folder link, a hard link and a file link give three more ways to reach the one input file.
  fs::create_directory_symlink(tree.root() / "Tex", tree.root() / "Link");
  tree.makeFolder("Hard");
  fs::create_hard_link(file, tree.root() / "Hard/rock.png");
  fs::create_symlink(file, tree.root() / "Other.png");
  tree.makeFolder("tex");  // a folder of its own, differing from Tex in case alone
  tree.write("Tex/rock_N.png", "y");
  fy::FileIdentitySet inputs;
  inputs.add(file);
  inputs.add(tree.root() / "Gone.png");  // nothing there: nothing added
  const struct {
    const char* target;
    bool refused;
  } cases[] = {
      {"Tex/Rock.png", true},
      {"Tex/ROCK.PNG", true},  // the writer replaces the entry of another letter case
      {"Tex/../Tex/./Rock.png", true},
      {"Link/rock.png", true},
      {"Hard/ROCK.png", true},  // a second path that no link joins
      {"Other.png", true},      // a link to the input
      {"tex/Rock.png", false},  // nothing there: it cannot be the input
      {"Tex/rock_N.png", false},
      {"Gone.png", false},
  };
  // Targets are refused when they reach the recorded file by any route, including a different-case
  // spelling of an existing entry. A path that reaches nothing is never refused.
  for (const auto& c : cases)
    EXPECT_EQ(inputs.holdsTarget(tree.root() / c.target), c.refused) << c.target;
  // The working folder is changed so that relative targets resolve under the tree, and it is
  // restored afterwards so later tests keep their own.
  const fs::path here = fs::current_path();
  fs::current_path(tree.root());
  EXPECT_TRUE(inputs.holdsTarget("Tex/rock.png"));  // relative to the working folder
  EXPECT_FALSE(inputs.holdsTarget("tex/rock.png"));
  fs::current_path(here);
  // replacedEntry gives the existing entry a write to this spelling would replace, or an empty
  // path when nothing differs only in case.
  EXPECT_EQ(fy::replacedEntry(tree.root() / "Tex/ROCK.PNG"), tree.root() / "Tex/Rock.png");
  EXPECT_EQ(fy::replacedEntry(tree.root() / "tex/rock.png"), fs::path());
}

TEST(PathChecks, ExistenceWithoutRegardToCase) {
  TempTree tree;
  const fs::path file = tree.write("Out/Rock_N.png", "x");
  tree.makeFolder("Out/Sub");
  std::string error;
  const struct {
    fs::path path;
    bool found, ok;
  } cases[] = {
      {file, true, true},
      {tree.root() / "Out/ROCK_n.PNG", true, true},
      {tree.root() / "Out/sub", true, true},
      {tree.root() / "Out/rock_ao.png", false, true},
      {tree.root() / "Gone/rock_n.png", false, false},
  };
  // Files and folders are both found whatever their case. A name missing from an existing folder
  // is reported as not found with ok true. A missing parent folder gives ok false and sets the
  // error text.
  for (const auto& c : cases) {
    const fy::ExistenceCheck check = fy::checkFileExists(c.path, &error);
    EXPECT_EQ(check.found, c.found) << c.path;
    EXPECT_EQ(check.ok, c.ok) << c.path;
  }
  EXPECT_FALSE(error.empty());
  // The error pointer may be null.
  EXPECT_TRUE(fy::fileExistsNoCase(tree.root() / "Out", "rock_n.PNG", nullptr).found);
  EXPECT_EQ(fy::findFileNoCase(tree.root() / "Out", "ROCK_N.PNG"), file);
  EXPECT_FALSE(fy::findFileNoCase(tree.root() / "Out", "SUB"));  // folders are not files
  EXPECT_FALSE(fy::findFileNoCase(tree.root() / "Gone", "x"));
  // Only ASCII letters change, and multi-byte UTF-8 sequences pass through untouched.
  EXPECT_EQ(fy::transformAscii("ab\xc3\xa9Z", ::toupper), "AB\xc3\xa9Z");
  EXPECT_EQ(fy::toLowerAsciiLetters("AB\xc3\x89z"), "ab\xc3\x89z");
}

}  // namespace
