// The export panel's result lines in the 1280 x 800 window of the fixture:
// Save and the overwrite answer bring them into view in the controls column,
// and they go as soon as the plan they tell of changes.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <functional>

#include "game/texture_list.h"
#include "tests/app/app_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::rampImage;
using apptest::readable;

class ExportResultsTest : public apptest::AppTest {
 protected:
  ExportResultsTest() { readFrameTexts(); }

  // rock.png open, the texture list on the Art folder of a Work folder.
  void startInWorkArt() {
    Settings settings;
    settings.workFolder = tree.makeFolder("work");
    tree.makeFolder("work/Art");
    settings.textureSource = fy::kWorkArtSource;
    start(settings, writePng("rock.png", rampImage(64, 64)));
    frame();
  }

  bool pressSave() { return pressItem("controls", {"export", "Save"}); }

  // Whether every result line can be read in the controls column, whole.
  bool resultsInView() const {
    const std::string drawn = readable(drawnText("controls"));
    for (const AppMessage& line : app->exportResults) {
      if (drawn.find(readable(line.text)) == std::string::npos) return false;
    }
    return !app->exportResults.empty();
  }

  void scrollControlsToTop() {
    ImGui::SetScrollY(shownWindow("controls"), 0.0f);
    frames(2);
  }
};

TEST_F(ExportResultsTest, SaveBringsItsResultLinesIntoView) {
  // Four maps, into the game's Art folder that Save makes: the reload that
  // follows keeps the lines, and all four are in sight.
  Settings settings = gameWith({});
  settings.textureSource = fy::kGameArtSource;
  settings.exportSettings.ao = true;
  settings.exportSettings.extras = true;
  start(settings, writePng("rock.png", rampImage(64, 64)));
  frame();
  ASSERT_TRUE(pressSave());
  ASSERT_EQ(app->exportResults.size(), 4u);
  EXPECT_EQ(app->pendingMessage, "Reloading...");
  frames(3);
  EXPECT_TRUE(app->pendingMessage.empty());
  ASSERT_EQ(app->exportResults.size(), 4u);
  EXPECT_TRUE(resultsInView()) << drawnText("controls");
}

TEST_F(ExportResultsTest, TheOverwriteAnswerBringsItsResultIntoView) {
  startInWorkArt();
  ASSERT_TRUE(pressSave());
  ASSERT_EQ(app->exportResults.size(), 1u);
  const fs::path normal = app->exportResults[0].path;
  std::ofstream(normal, std::ios::binary) << "old";
  frames(2);
  ASSERT_TRUE(pressSave());
  frame();
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Overwrite files?"});
  scrollControlsToTop();
  ASSERT_FALSE(resultsInView());
  ASSERT_TRUE(pressItem("Overwrite files?", {"Overwrite"}));
  frames(2);
  EXPECT_EQ(apptest::resultTexts(*app), std::vector<std::string>{"Written: " + fw::toUtf8(normal)});
  EXPECT_TRUE(resultsInView()) << drawnText("controls");
}

TEST_F(ExportResultsTest, ThePlanChangingClearsTheResultLines) {
  struct Change {
    const char* what;
    std::function<void()> make;
    bool clears;
  };
  startInWorkArt();
  const fs::path other = writePng("wall.png", rampImage(32, 32));
  const Change changes[] = {
      // The generator's parameters are no part of the plan.
      {"a slider", [this] { app->editedParams.normal.strength = 1.0; }, false},
      {"the export folder",
       [this] {
         dialogAnswers.push_back(tree.makeFolder("elsewhere"));
         ASSERT_TRUE(pressItem("controls", {"export", "Change...##folder"}));
       },
       true},
      {"a map switch", [this] { app->settings.exportSettings.ao = true; }, true},
      {"the format", [this] { app->settings.exportSettings.format = kExportTga; }, true},
      {"the style", [this] { app->editedParams.hexrallyStyle = false; }, true},
      {"a name pattern", [this] { app->settings.exportSettings.patterns.normal = "{stem}_nrm"; },
       true},
      {"the source", [this, other] { app->openTextureFile(other); }, true},
  };
  std::vector<fs::path> written;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // The files of the last Save go first, so that no overwrite question
    // comes.
    for (const fs::path& file : written) fs::remove(file);
    ASSERT_TRUE(pressSave());
    ASSERT_FALSE(app->exportResults.empty());
    written.clear();
    for (const AppMessage& line : app->exportResults) {
      ASSERT_EQ(line.kind, kMessageNotice) << line.text;
      written.push_back(line.path);
    }
    frame();
    ASSERT_TRUE(shown("Written: ")) << frameText;

    change.make();
    frames(2);
    EXPECT_EQ(app->exportResults.empty(), change.clears);
    EXPECT_EQ(shown("Written: "), !change.clears) << frameText;
  }
}

}  // namespace
