// Textures that models name and no lookup layer holds.

#include "game/missing_textures.h"

#include <gtest/gtest.h>

#include "tests/game/texture_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Flattens the result into (texture, model) pairs so one EXPECT_EQ checks both the contents and
// the order of the list and prints any difference in full.
std::vector<std::pair<std::string, std::string>> pairsOf(
    const std::vector<fy::MissingTexture>& missing) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const fy::MissingTexture& m : missing) pairs.emplace_back(m.texture, m.model);
  return pairs;
}

// A game whose Art files are in one POD, with loose and located files beside.
struct MissingFixture {
  // Declared before game, so the temporary folder is built first and destroyed last, and the paths
  // that game holds stay valid for the fixture's whole life.
  fytest::TempTree tree;
  fy::GameData game;

  MissingFixture() {
    // The list names a single POD, with a count of 1, so every POD-held texture comes from the one
    // archive below.
    tree.write("Game/pod.ini", fytest::podIni(1, {"system\\art.pod"}));
    // RUSTPLAT (1024 bytes) and POD (4096 bytes) have valid RAW lengths and BADLEN (1000 bytes)
    // does not. The first test still expects BADLEN to count as present, so the lookup goes by
    // name and never checks the contents.
    tree.write("Game/System/ART.POD",
               fytest::makePod({{"ART\\RUSTPLAT.RAW", fytest::rampRaw(1024)},
                                {"ART\\POD.RAW", fytest::rampRaw(4096)},
                                {"ART\\BADLEN.RAW", fytest::rampRaw(1000)}}));
    // A loose PNG under Game/Art. The test expects "loose.raw" to be found through it, so stems
    // match across case and extension.
    tree.write("Game/Art/loose.png", fytest::pngBytes(fytest::solidImage(4, 4, {1, 2, 3})));
    // The located layer maps FOUND.RAW to this file. Its bytes are not an image, so presence is
    // all that counts.
    const fs::path located = tree.write("Elsewhere/found.tga", fytest::bytesOf("not decoded"));
    tree.write("Work/ART/WORK.TGA", fytest::bytesOf("x"));
    game = fy::GameData(tree.root() / "Game");
    auto layers = std::make_shared<fy::LookupLayers>();
    layers->workFolder = tree.root() / "Work";
    layers->located = {{"FOUND.RAW", located}};
    game.layers = layers;
  }
};

// Each name held by the POD, the loose Art folder or the located map drops out, with BADLEN among
// them. Only GONE.RAW, which no layer holds, is reported, under the model name "".
TEST(FindMissingTextures, OnlyStemsNoLayerHolds) {
  MissingFixture f;
  const std::vector<fy::ModelTextureNames> models{
      {"", {"POD.RAW", "loose.raw", "FOUND.RAW", "BADLEN.RAW", "GONE.RAW", "RUSTPLAT.RAW"}}};
  EXPECT_EQ(pairsOf(fy::findMissingTextures(models, f.game)),
            (std::vector<std::pair<std::string, std::string>>{{"GONE.RAW", ""}}));
}

// Within one model, ROCK.RAW and rock.png share a stem and are reported once, keeping the first
// spelling. SHOCK.RAW twice also gives one entry. MOSS.RAW is reported again for WHEEL.BIN because
// duplicates are counted per model. The empty name, ROCK_N.PNG and wall_ao.tga are not reported at
// all.
TEST(FindMissingTextures, OncePerStemAndModelInInputOrder) {
  MissingFixture f;
  const std::vector<fy::ModelTextureNames> models{
      {"CAB.BIN", {"ROCK.RAW", "rock.png", "ROCK_N.PNG", "wall_ao.tga", "", "POD.RAW", "MOSS.RAW"}},
      {"WHEEL.BIN", {"rock.raw", "MOSS.RAW"}},
      {"suspension", {"SHOCK.RAW", "SHOCK.RAW"}},
  };
  EXPECT_EQ(pairsOf(fy::findMissingTextures(models, f.game)),
            (std::vector<std::pair<std::string, std::string>>{{"ROCK.RAW", "CAB.BIN"},
                                                              {"MOSS.RAW", "CAB.BIN"},
                                                              {"rock.raw", "WHEEL.BIN"},
                                                              {"MOSS.RAW", "WHEEL.BIN"},
                                                              {"SHOCK.RAW", "suspension"}}));
}

// A default-built GameData holds no archive or layer, so even a name the fixture's POD would hold
// is reported.
TEST(FindMissingTextures, WithoutAGameEverythingIsMissing) {
  const fy::GameData none;
  EXPECT_EQ(pairsOf(fy::findMissingTextures({{"", {"RUSTPLAT.RAW"}}}, none)),
            (std::vector<std::pair<std::string, std::string>>{{"RUSTPLAT.RAW", ""}}));
}

}  // namespace
