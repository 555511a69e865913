// What Save and "Save preset..." do on the paths a user reaches through the
// panels: the extras into the default exports folder, a regeneration that
// fails on Save, the writer's failed and skipped files, and a preset that
// cannot be written. Every button is clicked where the frame draws it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/image_files.h"
#include "game/export_naming.h"
#include "game/texture_list.h"
#include "tests/app/app_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::rampImage;

std::vector<std::string> resultTexts(const App& app) {
  std::vector<std::string> texts;
  for (const AppMessage& line : app.exportResults) texts.push_back(line.text);
  return texts;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SavePathsTest : public apptest::AppTest {
 protected:
  SavePathsTest() { readFrameTexts(); }

  // rock.png open, the texture list on the Art folder of a Work folder.
  void startInWorkArt() {
    Settings settings;
    settings.workFolder = tree.makeFolder("work");
    artFolder = tree.makeFolder("work/Art");
    settings.textureSource = fy::kWorkArtSource;
    start(settings, writePng("rock.png", rampImage(64, 64)));
    frame();
  }

  // The label of the extras checkbox, which names both extras files.
  std::string extrasLabel() {
    const ExportRequest request = app->makeExportRequest();
    return "Also save " + exportFileName(request, kExportSpecular) + " / " +
           exportFileName(request, kExportDisplacement);
  }

  bool pressSave() { return pressItem("controls", {"export", "Save"}); }

  fs::path exportsFolder() const { return programFolder / "Brindlemoor exports"; }

  fs::path artFolder;
};

TEST_F(SavePathsTest, TheExtrasGoToTheDefaultExportsFolderMadeAtSave) {
  startInWorkArt();
  const std::string label = extrasLabel();
  EXPECT_EQ(label, "Also save rock_S.png / rock_D.png");
  EXPECT_TRUE(shown("[ ] " + label)) << frameText;
  EXPECT_TRUE(shown("Extras folder: " + fw::toUtf8(exportsFolder()))) << frameText;

  ASSERT_TRUE(pressItem("controls", {"export", label + "##extras"}));
  EXPECT_TRUE(app->settings.exportSettings.extras);
  frame();
  EXPECT_TRUE(readSettingsFile(settingsFile()).exportSettings.extras);
  EXPECT_FALSE(fs::exists(exportsFolder()));  // made only when something goes there

  ASSERT_TRUE(pressSave());
  const std::vector<fs::path> written = {artFolder / "rock_N.png", exportsFolder() / "rock_S.png",
                                         exportsFolder() / "rock_D.png"};
  std::vector<std::string> expected;
  for (const fs::path& file : written) {
    expected.push_back("Written: " + fw::toUtf8(file));
    EXPECT_EQ(fw::loadImage(file).width, 64) << file;
  }
  EXPECT_EQ(resultTexts(*app), expected);
  frame();
  for (const std::string& line : expected) EXPECT_TRUE(shown(line)) << line << "\n" << frameText;
}

TEST_F(SavePathsTest, AFailedRegenerationOnSaveWritesNothing) {
  startInWorkArt();
  // Parameters the gutter detection refuses, as no slider would give them.
  duringFrame = [this] { app->editedParams.gutter.options.threshold = 300; };
  frame();
  duringFrame = nullptr;
  ASSERT_TRUE(pressSave());

  ASSERT_FALSE(app->messages.empty());
  EXPECT_EQ(app->messages[0].kind, kMessageError);
  EXPECT_EQ(app->messages[0].text.rfind("Regeneration failed: ", 0), 0u) << app->messages[0].text;
  EXPECT_NE(app->messages[0].text.find("threshold must be in 0..255"), std::string::npos);
  const std::string notSaved =
      "Not saved: the maps could not be regenerated for the current settings.";
  EXPECT_EQ(resultTexts(*app), std::vector<std::string>{notSaved});
  EXPECT_EQ(app->exportResults[0].kind, kMessageError);
  EXPECT_TRUE(fs::is_empty(artFolder));
  frames(2);
  EXPECT_TRUE(shown(notSaved)) << frameText;
  EXPECT_EQ(openPopups(), std::vector<std::string>{"Error"});
}

TEST_F(SavePathsTest, AFileWhoseFolderIsGoneFailsAndTheOthersAreWritten) {
  Settings settings;
  settings.textureFolder = tree.makeFolder("mine");
  settings.textureSource = fy::kTextureFolderSource;
  settings.exportSettings.extras = true;
  start(settings, writePng("mine/rock.png", rampImage(64, 64)));
  fs::remove_all(settings.textureFolder);  // moved away while the texture stays open
  ASSERT_TRUE(pressSave());

  const fs::path normal = settings.textureFolder / "rock_N.png";
  EXPECT_EQ(resultTexts(*app), (std::vector<std::string>{
                                   "Failed: " + fw::toUtf8(normal) + ": Folder does not exist: " +
                                       fw::toUtf8(settings.textureFolder),
                                   "Written: " + fw::toUtf8(exportsFolder() / "rock_S.png"),
                                   "Written: " + fw::toUtf8(exportsFolder() / "rock_D.png")}));
  EXPECT_EQ(app->exportResults[0].kind, kMessageError);
  EXPECT_TRUE(app->exportResults[0].path.empty());
  EXPECT_FALSE(fs::exists(normal));
}

TEST_F(SavePathsTest, AFileThatAppearsAfterSavePlannedIsSkippedNotReplaced) {
  startInWorkArt();
  ASSERT_TRUE(pressSave());
  const fs::path normal = artFolder / "rock_N.png";
  ASSERT_EQ(resultTexts(*app), std::vector<std::string>{"Written: " + fw::toUtf8(normal)});
  // Another program saves there before the planned files are written: the
  // writer, told not to overwrite, leaves the file alone.
  std::ofstream(normal, std::ios::binary) << "theirs";
  app->doExportSave(false);
  EXPECT_EQ(resultTexts(*app),
            std::vector<std::string>{"Skipped (already exists): " + fw::toUtf8(normal)});
  EXPECT_EQ(app->exportResults[0].kind, kMessageError);
  EXPECT_EQ(readText(normal), "theirs");
}

TEST_F(SavePathsTest, APresetThatCannotBeWrittenSaysSoAndLeavesNoPresetsFolder) {
  start();
  const fs::path file = tree.root() / "gone" / "look.json";
  dialogAnswers.push_back(file);
  ASSERT_TRUE(pressItem("controls", {"presets", "Save preset..."}));
  EXPECT_EQ(dialogTitles, std::vector<std::string>{"Save preset"});

  const std::string reason = "cannot write preset " + fw::toUtf8(file);
  EXPECT_EQ(app->statusMessage, "Preset not saved: " + reason);
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].kind, kMessageError);
  EXPECT_EQ(app->messages[0].text, "Could not save the preset: " + reason);
  EXPECT_FALSE(fs::exists(programFolder / "presets"));
  EXPECT_TRUE(shown("No update yet.  |  Preset not saved: " + reason)) << frameText;
}

}  // namespace
