// The App's saves of the settings file: a folder whose name cannot be
// written to it, a file that cannot be written, and a run in which nothing
// may be saved.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/app_test_fixture.h"
#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::kindsAndTexts;
using fytest::readText;

// The folder's bytes that are not UTF-8 are shown as \xHH.
std::string cannotBeKept(const char* setting, const std::string& shownFolder) {
  return std::string("1 The ") + setting + " " + shownFolder +
         " cannot be kept in the settings: its name is not valid UTF-8. It is used until the "
         "program closes; the settings file keeps the earlier one.";
}

// Every other setting is still saved; the folder keeps the value the file
// holds (the last one written), and each such folder is named once however
// often the App saves, also after its Notice was answered.
TEST_F(AppTest, FolderNamesThatAreNotUtf8KeepTheSavedValueAndAreNamedOnce) {
  Settings settings;
  settings.workFolder = tree.makeFolder("Work");
  start(settings);
  tree.write("Game\xff/POD.INI", fytest::podIni(1, {"startup.pod"}));
  tree.write("Game\xff/STARTUP.POD", fytest::makePod({{"MODELS\\TREE.BIN", {1}}}));
  const fs::path game = tree.root() / "Game\xff";
  const fs::path valid = tree.makeFolder("Valid work");
  const fs::path work = tree.makeFolder("Work\xe9");
  const std::string root = fw::toUtf8(tree.root());

  app->settings.hideAtlasWarning = true;
  ASSERT_TRUE(app->setGameFolder(game));
  app->setWorkFolder(valid);
  frames(3);
  app->setWorkFolder(work);
  app->settings.exportSettings.ao = true;
  app->settingsDirty = true;
  frames(3);
  EXPECT_EQ(kindsAndTexts(app->messages),
            (std::vector<std::string>{cannotBeKept("game folder", root + "/Game\\xFF"),
                                      cannotBeKept("Work folder", root + "/Work\\xE9")}));

  EXPECT_EQ(dismissMessages(), (std::vector<std::string>{"Notice", "Notice"}));
  app->setWorkFolder(work);
  app->settingsDirty = true;
  frames(3);
  EXPECT_EQ(kindsAndTexts(app->messages), std::vector<std::string>{});

  EXPECT_EQ(app->settings.gameDir, game);
  EXPECT_EQ(app->settings.workFolder, work);
  Settings expected = app->settings;
  expected.gameDir.clear();
  expected.workFolder = valid;
  EXPECT_EQ(readSettingsFile(settingsFile()), expected);
  EXPECT_TRUE(expected.hideAtlasWarning && expected.exportSettings.ao);
}

// What happened to the settings file explains the start-up checks' messages,
// so it is the first message.
TEST_F(AppTest, TheSettingsNoticeComesBeforeTheStartUpMessages) {
  LoadedSettings loaded;
  loaded.settings.workFolder = tree.root() / "gone";
  loaded.notice = "Could not read the settings file: a test.";
  start(loaded);
  EXPECT_EQ(kindsAndTexts(app->messages),
            (std::vector<std::string>{"1 Could not read the settings file: a test.",
                                      "1 The saved Work folder " + fw::toUtf8(tree.root()) +
                                          "/gone no longer exists; it was cleared."}));
}

// The unreadable file could not be moved aside: no save of any kind may
// replace it in this run, neither the start-up checks', nor a changed
// option's, nor the window rectangle's, nor a folder change's.
TEST_F(AppTest, NothingIsSavedInARunWhoseSettingsFileCouldNotBeMovedAside) {
  std::ofstream(settingsFile(), std::ios::binary) << "{broken";
  LoadedSettings loaded;
  loaded.settings.workFolder = tree.root() / "gone";
  loaded.notice = "Could not read the settings file.";
  loaded.saveAllowed = false;
  start(loaded);
  app->settings.hideAtlasWarning = true;
  app->settingsDirty = true;
  frames(2);
  app->trackWindow();
  glfwNow += 1.0;
  app->trackWindow();
  ASSERT_EQ(app->windowChangeTime, -1.0) << "the window rectangle was due for a save";
  app->setWorkFolder(tree.makeFolder("Work"));
  frames(3);

  EXPECT_EQ(readText(settingsFile()), "{broken");
  const std::vector<std::string> messages = kindsAndTexts(app->messages);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "1 Could not read the settings file.");
  EXPECT_EQ(messages[2], "1 Could not remember the Work folder: " + fw::toUtf8(settingsFile()) +
                             " is not writable (nothing is saved until the program is restarted).");
}

// A settings file that cannot be written is told once in a run, with the
// reason, whatever save met it first; folder changes keep their own Notice.
TEST_F(AppTest, ASettingsFileThatCannotBeWrittenIsToldOnceWithTheReason) {
  fs::create_directories(settingsFile() / "in the way");
  start();
  app->settings.hideAtlasWarning = true;
  app->settingsDirty = true;
  frames(2);
  const std::string file = fw::toUtf8(settingsFile());
  EXPECT_EQ(kindsAndTexts(app->messages),
            std::vector<std::string>{"1 Could not save the settings to " + file +
                                     ": Is a directory. Settings changed in this run, and the "
                                     "window's place, are not remembered until a save succeeds."});

  EXPECT_EQ(dismissMessages(), std::vector<std::string>{"Notice"});
  app->trackWindow();
  glfwNow += 1.0;
  app->trackWindow();
  app->settings.exportSettings.ao = true;
  app->settingsDirty = true;
  frames(2);
  EXPECT_EQ(kindsAndTexts(app->messages), std::vector<std::string>{});

  app->setWorkFolder(tree.makeFolder("Work"));
  EXPECT_EQ(kindsAndTexts(app->messages),
            std::vector<std::string>{"1 Could not remember the Work folder: " + file +
                                     " is not writable (Is a directory)."});
  EXPECT_TRUE(fs::is_directory(settingsFile() / "in the way"));
}

}  // namespace
