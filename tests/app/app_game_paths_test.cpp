// The game folder and Work folder paths of the controls panel, clicked where
// the frame draws them: a game folder with missing or bad PODs, clearing the
// Work folder without a game, the prefer-loose reload of a game texture, the
// texture-use filter's finished scans and "Use as source" on each list.

#include <gtest/gtest.h>

#include "core/image_files.h"
#include "game/texture_list.h"
#include "tests/app/app_test_fixture.h"
#include "tests/game/texture_fixtures.h"
#include "tests/game/truck_test_support.h"

namespace {

namespace fs = std::filesystem;
using apptest::kindsAndTexts;
using apptest::rampImage;
using apptest::solidPng;
using apptest::texturedSquares;

class GamePathsTest : public apptest::AppTest {
 protected:
  GamePathsTest() { readFrameTexts(); }

  bool chooseGameFolder(const fs::path& folder) {
    // The folder is queued as the dialog's answer before the button that opens the dialog is
    // pressed.
    dialogAnswers.push_back(folder);
    return pressItem("controls", {"gametop", "Choose game folder..."});
  }

  // Shows the 3D view in truck mode, as its radio buttons do.
  bool switchToTrucks() { return pressItem("view", {"3D"}) && pressItem("view", {"Truck"}); }
};

TEST_F(GamePathsTest, MissingAndBadPodsAreToldAndStayInThePanel) {
  struct Case {
    std::vector<std::string> listed;
    bool missing;
    bool bad;
  };
  // gone.pod is never written and broken.pod holds 10 zero bytes, so each case lists a missing
  // POD, a bad one, or both.
  const Case cases[] = {{{"startup.pod", "gone.pod"}, true, false},
                        {{"startup.pod", "broken.pod"}, false, true},
                        {{"gone.pod", "startup.pod", "broken.pod"}, true, true}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    const std::string name = "Game" + std::to_string(index++);
    // The count given to pod.ini is the number of listed names.
    tree.write(name + "/POD.INI", fytest::podIni(static_cast<int>(c.listed.size()), c.listed));
    // The file is written as STARTUP.POD while pod.ini lists startup.pod, and it is not reported
    // missing.
    tree.write(name + "/STARTUP.POD", fytest::makePod({{"MODELS\\TREE.BIN", texturedSquares({})}}));
    tree.write(name + "/broken.pod", fytest::Bytes(10, 0));
    const fs::path game = tree.root() / name;
    start();
    ASSERT_TRUE(chooseGameFolder(game));
    EXPECT_EQ(dialogTitles.back(), "Choose the Hexrally Rampage game folder");
    ASSERT_TRUE(app->gameData);

    const std::string missingText = "Missing PODs (listed in pod.ini, not found): gone.pod";
    const std::string badPod =
        "POD " + (game / "broken.pod").string() + ": too small to be a .POD (truncated?)";
    std::vector<std::string> expected;
    std::vector<std::string> titles;
    if (c.missing) {
      // kindsAndTexts prefixes each message with its kind: 1 pairs with the Notice popup, 0 with
      // the Error popup.
      expected.push_back("1 " + missingText);
      titles.push_back("Notice");
    }
    if (c.bad) {
      expected.push_back(
          "0 Bad PODs were skipped (the game itself would refuse to start with them):\n" + badPod);
      titles.push_back("Error");
    }
    EXPECT_EQ(kindsAndTexts(app->messages), expected);
    frame();
    // The panel keeps showing each problem in the frame, apart from the popups.
    EXPECT_EQ(shown(missingText), c.missing) << frameText;
    EXPECT_EQ(shown("Bad POD (skipped): " + badPod), c.bad) << frameText;
    // Popups are dismissed in queue order: the missing notice comes before the bad-POD error.
    EXPECT_EQ(dismissMessages(), titles);
    stop();
  }
}

TEST_F(GamePathsTest, ClearingTheWorkFolderWithoutAGameKeepsOnlyALooseModel) {
  tree.write("Work/MODELS/BOX.BIN", texturedSquares({"CRATE.PNG"}));
  tree.write("Work/ART/CRATE.PNG", solidPng({200, 30, 30}));
  trucktest::TruckText truck;
  truck.versionLine = "1";
  truck.body = "box";
  truck.wheel = "wheel.bin";
  tree.write("Work/TRUCK/RIG.TRK", truck.text());
  // The loose model lives outside the Work folder.
  const fs::path loose = tree.write("Props/Models/TREE.BIN", texturedSquares({"BARK.PNG"}));
  Settings settings;
  settings.workFolder = tree.root() / "Work";

  for (const bool looseModel : {false, true}) {
    SCOPED_TRACE(looseModel ? "loose model" : "model by name");
    start(settings);
    // The truck is opened first, so the panel has a truck to close when Clear is pressed.
    app->openTruck("RIG.TRK", false);
    ASSERT_TRUE(app->truckOpen);
    if (looseModel) {
      app->openModelFile(loose, false);
    } else {
      app->openModel("BOX.BIN", false);
    }
    ASSERT_TRUE(app->model);
    app->messages.clear();  // the loose model's folder notice

    ASSERT_TRUE(pressItem("controls", {"gametop", "workfolder", "Clear"}));
    EXPECT_FALSE(app->truckOpen);
    EXPECT_FALSE(app->truckMode);
    // A model opened by name came from the Work folder and goes with it; a loose file opened by
    // its path stays.
    EXPECT_EQ(app->model.has_value(), looseModel);
    EXPECT_TRUE(readSettingsFile(settingsFile()).workFolder.empty());
    frames(2);  // the reload behind the overlay
    EXPECT_TRUE(app->pendingMessage.empty());
    EXPECT_EQ(app->model.has_value(), looseModel);
    if (looseModel) {
      EXPECT_EQ(app->modelFilePath, loose);
    }
    EXPECT_TRUE(shown("Work folder: (none)")) << frameText;
    stop();
  }
}

TEST_F(GamePathsTest, PreferLooseFilesReopensTheGameTextureByItsName) {
  // A bright palette (byte i is 100 + i % 150), so nothing looks like a
  // UV atlas's gutter.
  fytest::Bytes palette(768);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(100 + i % 150);
  const Settings settings =
      gameWith({{"ART\\ROCK.RAW", fytest::rampRaw(4096)}, {"ART\\ROCK.ACT", palette}});
  tree.write("Game/Art/ROCK.RAW", fytest::Bytes(4096, 7));  // every texel colour 7
  start(settings);
  app->openGameTexture("ROCK.RAW");
  ASSERT_EQ(app->gameTextureName, "ART\\ROCK.RAW");
  // The POD's copy has colour 1 at this texel, and palette byte 3 is 100 + 3 = 103.
  ASSERT_EQ(app->sourceImage.texel(1, 0, 0), 103);  // colour 1 of the POD's copy
  frame();
  ASSERT_TRUE(openPopups().empty());
  const int generation = app->sourceGeneration;

  ASSERT_TRUE(pressItem("controls", {"game", "Prefer loose files (live work)"}));
  EXPECT_TRUE(app->preferLoose);
  EXPECT_EQ(app->pendingMessage, "Reloading...");
  frames(2);
  EXPECT_TRUE(app->messages.empty()) << app->messages.at(0).text;
  // The reload opens the source once more.
  EXPECT_EQ(app->sourceGeneration, generation + 1);
  EXPECT_EQ(app->gameTextureName, "ART\\ROCK.RAW");
  EXPECT_EQ(app->currentTextureKey, "ROCK");
  // Colour 7 everywhere: the loose copy.
  EXPECT_EQ(app->sourceImage.texel(1, 0, 0), 121);
  EXPECT_EQ(app->sourceImage.texel(1, 0, 1), 122);
}

TEST_F(GamePathsTest, AFinishedTextureUseScanSaysHowManyUseTheTexture) {
  trucktest::TruckText rig;  // version 2; its shock strip uses the texture
  rig.shock = "rock.raw";
  trucktest::TruckText old;
  old.versionLine = "1";
  old.body = "oldbody";
  old.wheel = "big16r.bin";
  const Settings settings = gameWith({{"MODELS\\ROCKY.BIN", texturedSquares({"ROCK.PNG"})},
                                      {"MODELS\\RIGBODY.BIN", texturedSquares({"BARK.PNG"})},
                                      {"MODELS\\OLDBODY.BIN", texturedSquares({"BARK.PNG"})},
                                      {"MODELS\\JUNK.BIN", fytest::bytesOf("not a model")},
                                      {"TRUCK\\RIG.TRK", fytest::bytesOf(rig.text())},
                                      {"TRUCK\\OLD.TRK", fytest::bytesOf(old.text())},
                                      {"TRUCK\\BAD.TRK", fytest::bytesOf("")}});

  struct Case {
    bool trucks;
    std::string listed;
    std::string done;
    std::string errors;
    std::string count;
  };
  // The game has 4 models and 3 trucks; in each list one uses ROCK and one cannot be scanned.
  const Case cases[] = {
      {false, "4 models", "1 of 4 models use ROCK", "1 models could not be scanned", "1 models"},
      {true, "3 trucks", "1 of 3 trucks use ROCK", "1 trucks or parts could not be scanned",
       "1 trucks"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.done);
    start(settings, writePng("rock.png", rampImage(64, 64)));
    if (c.trucks) {
      ASSERT_TRUE(switchToTrucks());
    }
    frame();
    // The newlines keep "4 models" from matching inside "1 of 4 models".
    EXPECT_TRUE(shown("\n" + c.listed + "\n")) << frameText;
    // "###usesTexture" is the filter item's ID alone, so it can be found whatever label it shows.
    ASSERT_TRUE(pressItem("controls", {"game", "###usesTexture"}));
    ASSERT_TRUE(app->onlyUsingTexture);
    // The scan runs across frames; up to 100 frames are allowed for it to finish.
    for (int i = 0; i < 100 && !shown(c.done); ++i) frame();
    EXPECT_TRUE(shown(c.done)) << frameText;
    EXPECT_TRUE(shown(c.errors)) << frameText;
    // After the filter the list counts only the one user of ROCK.
    EXPECT_TRUE(shown("\n" + c.count + "\n")) << frameText;
    EXPECT_FALSE(shown("scanning ")) << frameText;
    stop();
  }
}

TEST_F(GamePathsTest, UseAsSourceOpensThePickedRowOfEachList) {
  Settings settings = gameWith({{"ART\\ROCK.PNG", fytest::pngBytes(rampImage(16, 16))}});
  fw::savePng(tree.makeFolder("Work/Art") / "wall.png", rampImage(8, 8));
  fw::savePng(tree.makeFolder("Mine") / "stone.png", rampImage(4, 4));
  settings.workFolder = tree.root() / "Work";
  settings.textureFolder = tree.root() / "Mine";
  start(settings);

  struct Case {
    const char* button;
    int source;
    std::string name;
    fs::path file;  // empty for the game's own texture
    int width;
  };
  // One case per list: the Work Art folder, a chosen texture folder and the game's Art.
  const Case cases[] = {
      {"Work Art", fy::kWorkArtSource, "wall.png", tree.root() / "Work/Art/wall.png", 8},
      {"Folder...", fy::kTextureFolderSource, "stone.png", tree.root() / "Mine/stone.png", 4},
      {"Game Art", fy::kGameArtSource, "ROCK.PNG", {}, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_TRUE(pressItem("controls", {"game", c.button}));
    ASSERT_EQ(app->settings.textureSource, c.source);
    // With no row selected the button cannot be pressed.
    EXPECT_FALSE(pressItem("controls", {"game", "Use as source"}));  // nothing picked yet

    // The game's own list is kept apart from the list shared by the two folder sources.
    const std::vector<std::string>& list =
        c.source == fy::kGameArtSource ? app->gameTextureList : app->folderTextureList;
    ASSERT_EQ(list, std::vector<std::string>{c.name});
    app->textureSelection = 0;  // the row clicked once
    ASSERT_TRUE(pressItem("controls", {"game", "Use as source"}));
    EXPECT_TRUE(app->messages.empty()) << app->messages.at(0).text;
    EXPECT_EQ(app->textureFilePath, c.file);
    // Only the game source sets a game texture name; a file from a folder leaves it empty.
    EXPECT_EQ(app->gameTextureName, c.file.empty() ? "ART\\ROCK.PNG" : "");
    EXPECT_EQ(app->sourceWidth, c.width);
  }
}

}  // namespace
