// The "Game folder and models" section driven frame by frame on an App: the
// texture-use scan filling in over frames, the filters, and opening models
// and textures from each list. The section is drawn alone in a window of the
// test's own, so its place does not depend on the panels above it.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/panels/panel_lists.h"
#include "game/texture_list.h"
#include "tests/app/app_test_fixture.h"
#include "tests/game/game_fixtures.h"
#include "tests/game/texture_fixtures.h"
#include "tests/game/truck_test_support.h"

namespace {

constexpr const char* kPanelWindow = "panel";

class GamePanelTest : public apptest::AppTest {
 protected:
  // The fixture's frames (its clicks and presses) draw the section alone.
  GamePanelTest() {
    ownFrame = [this] { panelFrame(); };
  }

  // Starts with a game folder whose POD holds `models` models (every third
  // uses ROCK, the others BARK), two textures and the extra files, with an
  // Art folder beside it.
  App& startWithGame(int models, std::vector<fytest::PodFile> files = {}) {
    for (int i = 0; i < models; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "MODELS\\M%04d.BIN", i);
      files.push_back({name, apptest::texturedSquares({i % 3 == 0 ? "ROCK.PNG" : "BARK.PNG"})});
    }
    files.push_back({"ART\\ROCK.PNG", fytest::pngBytes(apptest::rampImage(16, 16))});
    files.push_back({"ART\\BARK.PNG", fytest::pngBytes(apptest::rampImage(8, 8))});
    const Settings settings = gameWith(files);
    tree.makeFolder("Game/Art");
    return start(settings);
  }

  // Starts with the texture list on the folder "Mine" holding these images.
  App& startInFolder(const std::vector<std::string>& names) {
    Settings settings;
    settings.textureFolder = tree.makeFolder("Mine");
    settings.textureSource = fy::kTextureFolderSource;
    for (const std::string& name : names) writePng("Mine/" + name, apptest::rampImage(4, 4));
    return start(settings);
  }

  float panelWidth = 500.0f;

  // One user-interface frame that draws only the section, in a window at the
  // top left corner; `after` runs inside the window once the section is drawn.
  void panelFrame(const std::function<void()>& after = {}) {
    soloFrame(kPanelWindow, ImVec2(panelWidth, 780), [&] {
      app->redrawRequested = false;
      app->drawGamePanel();
      if (after) after();
    });
  }

  // The screen rectangle of one of the section's list boxes.
  bool listBoxRect(const char* id, float& x, float& y, float& w, float& h) {
    std::string name;
    panelFrame([&] {
      ImGui::PushID("game");
      char text[256];
      std::snprintf(text, sizeof text, "%s/%08X", kPanelWindow, ImGui::GetID(id));
      name = text;
      ImGui::PopID();
    });
    return windowRect(name, x, y, w, h);
  }

  // Clicks (twice for a double click) on a row of a list box.
  void clickRow(const char* listId, int row, bool twice = false) {
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(listBoxRect(listId, x, y, w, h)) << listId;
    const float rowY =
        y + ImGui::GetStyle().FramePadding.y + ImGui::GetTextLineHeightWithSpacing() * (row + 0.5f);
    for (int click = 0; click < (twice ? 2 : 1); ++click) clickAt(x + w / 2, rowY);
    mouse = apptest::MouseInput{};
  }

  // Runs the open that a click deferred, as the next frames of the loop do.
  void runDeferred() {
    ASSERT_TRUE(app->pendingAction);
    app->overlayShown = true;
    app->runPendingAction();
  }
};

TEST_F(GamePanelTest, UsesFilterScanFinishesOverFramesWithProgress) {
  constexpr int kModels = 600;
  App& a = startWithGame(kModels);
  ASSERT_TRUE(a.gameData.has_value());
  a.currentTextureKey = "rock";

  int scanFrames = 0;
  std::size_t lastCursor = 0;
  panelFrame();  // the first frame builds the font texture and the shaders
  a.onlyUsingTexture = true;
  std::chrono::steady_clock::duration longestFrame{};
  while (!(a.modelStemIndex.listed && a.modelStemIndex.cursor == a.modelStemIndex.models.size())) {
    const auto begin = std::chrono::steady_clock::now();
    panelFrame();
    longestFrame = std::max(longestFrame, std::chrono::steady_clock::now() - begin);
    ++scanFrames;
    ASSERT_TRUE(a.modelStemIndex.listed);
    // Every frame scans at least one model, so the scan ends.
    ASSERT_GT(a.modelStemIndex.cursor, lastCursor);
    lastCursor = a.modelStemIndex.cursor;
    const bool unfinished = a.modelStemIndex.cursor < a.modelStemIndex.models.size();
    // While models remain, the loop is asked not to wait for input.
    EXPECT_EQ(a.redrawRequested, unfinished);
    ASSERT_LE(scanFrames, kModels);
  }
  // For the record only: the time per frame is the scan's budget plus the
  // drawing, and is not asserted.
  std::printf("scanned %d models in %d frames, longest frame %.1f ms\n", kModels, scanFrames,
              std::chrono::duration<double, std::milli>(longestFrame).count());
  EXPECT_TRUE(a.modelStemIndex.errors.empty());
  const auto found = a.modelStemIndex.modelsByStem.find("ROCK");
  ASSERT_NE(found, a.modelStemIndex.modelsByStem.end());
  EXPECT_EQ(found->second.size(), static_cast<std::size_t>((kModels + 2) / 3));

  // A finished scan asks for no more frames.
  panelFrame();
  EXPECT_FALSE(a.redrawRequested);
}

TEST_F(GamePanelTest, WithoutAnOpenTextureTheUsesFilterIsOff) {
  App& a = startWithGame(6);
  a.onlyUsingTexture = true;  // left on from an earlier texture
  panelFrame();
  EXPECT_FALSE(a.modelStemIndex.listed);
  EXPECT_FALSE(a.redrawRequested);
  // The full list is shown: clicking its fifth row opens the fifth model.
  clickRow("##models", 4);
  EXPECT_EQ(a.pendingMessage, "Loading M0004.BIN...");
}

TEST_F(GamePanelTest, ClickingAModelOfTheFilteredListDefersItsOpen) {
  App& a = startWithGame(7);
  a.currentTextureKey = "ROCK";
  a.onlyUsingTexture = true;
  std::strcpy(a.modelFilter, "m0006");  // any case
  panelFrame();
  clickRow("##models", 0);
  EXPECT_EQ(a.pendingMessage, "Loading M0006.BIN...");
  runDeferred();
  EXPECT_TRUE(a.pendingMessage.empty());
  ASSERT_TRUE(a.model.has_value());
  EXPECT_EQ(a.modelName, "M0006.BIN");
}

TEST_F(GamePanelTest, OnlyTexturesOnTheOpenModelListsItsTextures) {
  App& a = startWithGame(2);
  a.openModel("M0001.BIN", false);
  ASSERT_TRUE(a.model.has_value());
  a.onlyModelTextures = true;
  panelFrame();
  ASSERT_EQ(a.textureEntries.size(), 1u);
  EXPECT_EQ(a.textureEntries[0].text, "BARK.PNG  <- in game");
  EXPECT_FALSE(a.textureEntriesDirty);
  // The one row is the game list's BARK.PNG; a double click opens it.
  clickRow("##art", 0, true);
  EXPECT_EQ(a.textureSelection, 0);
  EXPECT_EQ(a.currentTextureKey, "BARK");

  // Without an open model the filter turns itself off.
  a.closeModel();
  panelFrame();
  EXPECT_FALSE(a.onlyModelTextures);
}

TEST_F(GamePanelTest, GameArtRowOpensTheGameTexture) {
  App& a = startWithGame(1);
  ASSERT_EQ(a.settings.textureSource, fy::kGameArtSource);
  ASSERT_EQ(a.gameTextureList, (std::vector<std::string>{"BARK.PNG", "ROCK.PNG"}));
  std::strcpy(a.textureFilter, "rOcK");
  clickRow("##art", 0, true);
  EXPECT_EQ(a.textureSelection, 1);
  EXPECT_EQ(a.currentTextureKey, "ROCK");
  EXPECT_FALSE(a.gameTextureName.empty());
  EXPECT_EQ(a.sourceWidth, 16);
}

TEST_F(GamePanelTest, WorkArtRowOpensTheFile) {
  const std::filesystem::path work = tree.makeFolder("Work");
  tree.makeFolder("Work/Art");
  writePng("Work/Art/wall.png", apptest::rampImage(8, 8));
  Settings settings;
  settings.workFolder = work;
  settings.textureSource = fy::kWorkArtSource;
  App& a = start(settings);
  ASSERT_EQ(a.folderTextureList, (std::vector<std::string>{"wall.png"}));
  clickRow("##art", 0, true);
  EXPECT_EQ(a.textureFilePath, work / "Art" / "wall.png");
  EXPECT_EQ(a.sourceWidth, 8);
  EXPECT_TRUE(a.messages.empty());
}

TEST_F(GamePanelTest, FolderRowWhoseNameIsNotUtf8OpensThroughItsOwnBytes) {
  const std::string name = "caf\xe9 ##1 %s.png";  // Latin-1, not UTF-8
  App& a = startInFolder({name});
  const std::filesystem::path folder = a.settings.textureFolder;
  ASSERT_EQ(a.folderTextureList, (std::vector<std::string>{name}));
  clickRow("##art", 0, true);
  EXPECT_EQ(a.textureFilePath, folder / name);
  EXPECT_EQ(a.sourceWidth, 4);
  EXPECT_TRUE(a.messages.empty());
}

TEST_F(GamePanelTest, ASingleClickOnlySelects) {
  App& a = startInFolder({"a.png", "b.png"});
  const std::filesystem::path folder = a.settings.textureFolder;
  clickRow("##art", 1);
  EXPECT_EQ(a.textureSelection, 1);
  EXPECT_TRUE(a.textureFilePath.empty());
  fyapp::openListedTexture(a, a.settings.textureSource, a.folderTextureList[1]);
  EXPECT_EQ(a.textureFilePath, folder / "b.png");
}

TEST_F(GamePanelTest, RefreshOfADeletedFolderSaysSoAndEmptiesTheList) {
  App& a = startInFolder({"a.png"});
  const std::filesystem::path folder = a.settings.textureFolder;
  clickRow("##art", 0);
  ASSERT_EQ(a.textureSelection, 0);

  std::filesystem::remove_all(folder);
  ASSERT_TRUE(pressItem(kPanelWindow, {"game", "Refresh##texfolder"}));
  ASSERT_FALSE(a.messages.empty());
  EXPECT_EQ(a.messages.back().text,
            "The texture folder " + fw::toUtf8(folder) + " cannot be read (moved or deleted?).");
  EXPECT_TRUE(a.folderTextureList.empty());
  // "Use as source" waits for a new pick.
  EXPECT_EQ(a.textureSelection, -1);
}

TEST_F(GamePanelTest, OpenBinWithoutAnyFolderDefersTheChosenFile) {
  App& a = start();
  const std::filesystem::path file =
      tree.write("loose/CRATE.BIN", apptest::texturedSquares({"CRATE.PNG"}));
  dialogAnswers.push_back(file);
  ASSERT_TRUE(pressItem(kPanelWindow, {"game", "Open .bin..."}));
  EXPECT_EQ(dialogTitles, (std::vector<std::string>{"Open a loose model"}));
  EXPECT_EQ(a.pendingMessage, "Loading CRATE.BIN...");
  runDeferred();
  EXPECT_EQ(a.modelFilePath, file);
}

TEST_F(GamePanelTest, OpenBinStaysBesideTheFilterOnlyWhenItFits) {
  startWithGame(3);
  // Where "Open .bin..." is drawn in a panel of the given width, and where
  // the panel's content region is.
  const auto openBinAt = [this](float width, ImRect& button, ImRect& content) {
    panelWidth = width;
    dialogTitles.clear();
    ASSERT_TRUE(pressItem(kPanelWindow, {"game", "Open .bin..."}));
    ASSERT_EQ(dialogTitles, (std::vector<std::string>{"Open a loose model"}));
    // Pressing it focused it, which recorded its rectangle in its window.
    ImGuiWindow* panel = ImGui::FindWindowByName(kPanelWindow);
    ASSERT_EQ(GImGui->NavWindow, panel);
    button = ImGui::WindowRectRelToAbs(panel, panel->NavRectRel[0]);
    content = panel->ContentRegionRect;
  };
  // The narrowest panel that holds the button beside the filter: as drawn
  // there in a wide one, the button's own width (text and frame padding)
  // and the gap before it reach exactly to the content region's edge.
  ImRect button, content;
  openBinAt(500.0f, button, content);
  const float fits = 500.0f - (content.Max.x - button.Max.x);
  struct Case {
    float panelWidth;
    bool sameLine;
  };
  for (const Case& c : {Case{500.0f, true}, Case{300.0f, false}, Case{fits - 1.0f, false},
                        Case{fits, true}, Case{fits + 1.0f, true}}) {
    SCOPED_TRACE(c.panelWidth);
    openBinAt(c.panelWidth, button, content);
    EXPECT_EQ(button.Min.x > content.Min.x + 1.0f, c.sameLine);
    EXPECT_GE(button.Min.x, content.Min.x);
    EXPECT_LE(button.Max.x, content.Max.x);
  }
}

TEST_F(GamePanelTest, LongStatusAndFilterTextsWrapWithinThePanel) {
  const std::string game = "Game folder with a name long enough to be wrapped in the panel";
  tree.write(game + "/POD.INI", fytest::podIni(2, {"test.pod", "broken.pod"}));
  tree.write(game + "/TEST.POD",
             fytest::makePod({{"MODELS\\ROCKPILE.BIN", apptest::texturedSquares({"ROCK.PNG"})}}));
  tree.write(game + "/broken.pod", fytest::Bytes(10, 0));
  Settings settings;
  settings.gameDir = tree.root() / game;
  App& a = start(settings);
  ASSERT_EQ(a.badPods.size(), 1u);
  a.currentTextureKey = "CLIFF_FACE_WITH_MOSS_AND_LICHEN_SECOND_PASS";
  a.onlyUsingTexture = true;
  panelWidth = 380.0f;  // the controls column
  for (int frames = 0; frames < 10 && !a.modelStemIndex.listed; ++frames) panelFrame();
  panelFrame();
  const std::string drawn = apptest::readable(drawnText(kPanelWindow));
  for (const std::string& text :
       {"Bad POD (skipped): " + a.badPods[0], "Only models that use " + a.currentTextureKey,
        "0 of 1 models use " + a.currentTextureKey}) {
    EXPECT_NE(drawn.find(apptest::readable(text)), std::string::npos) << text << "\n" << drawn;
  }
}

TEST_F(GamePanelTest, ATruckRowCutByTheListShowsWholeOnHover) {
  trucktest::TruckText rig;
  rig.versionLine = "1";
  const std::string good = rig.text();
  App& a = startWithGame(1, {{"TRUCK\\RIG.TRK", fytest::Bytes(good.begin(), good.end())},
                             {"TRUCK\\BROKEN.TRK", fytest::Bytes{'1', '\n', '\n'}}});
  a.truckMode = true;
  ASSERT_EQ(a.truckList.size(), 2u);
  ASSERT_EQ(a.truckList[0].label.rfind("BROKEN.TRK  (unreadable: ", 0), 0u);
  panelWidth = 380.0f;
  for (std::size_t row = 0; row < a.truckList.size(); ++row) {
    const std::string& label = a.truckList[row].label;
    SCOPED_TRACE(label);
    const bool cut = label.find("(unreadable: ") != std::string::npos;
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(listBoxRect("##trucks", x, y, w, h));
    EXPECT_EQ(ImGui::CalcTextSize(label.c_str()).x > w, cut);
    mouse.x = x + w / 2;
    mouse.y = y + ImGui::GetStyle().FramePadding.y +
              ImGui::GetTextLineHeightWithSpacing() * (static_cast<float>(row) + 0.5f);
    panelFrame();
    panelFrame();
    EXPECT_EQ(apptest::readable(drawnText("##Tooltip_00")), cut ? apptest::readable(label) : "");
  }
}

}  // namespace
