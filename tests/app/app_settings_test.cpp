// The App's saves of the settings file with a folder whose name cannot be
// written to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/app_test_fixture.h"
#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;

std::vector<std::string> texts(const std::vector<AppMessage>& messages) {
  std::vector<std::string> out;
  for (const AppMessage& m : messages) out.push_back(std::to_string(m.kind) + " " + m.text);
  return out;
}

std::string cannotBeKept(const char* setting, const fs::path& folder) {
  return std::string("1 The ") + setting + " " + fw::toUtf8(folder) +
         " cannot be kept in the settings: its name is not valid UTF-8. It is used until the "
         "program closes; the settings file keeps the earlier one.";
}

// Every other setting is still saved; the folder keeps the value the file
// holds, and each such folder is named once, however often the App saves.
TEST_F(AppTest, FolderNamesThatAreNotUtf8KeepTheSavedValueAndAreNamedOnce) {
  Settings settings;
  settings.workFolder = tree.makeFolder("Work");
  start(settings);
  const fs::path game = tree.root() / "Game\xff";
  tree.write("Game\xff/POD.INI", fytest::podIni(1, {"startup.pod"}));
  tree.write("Game\xff/STARTUP.POD", fytest::makePod({{"MODELS\\TREE.BIN", {1}}}));
  const fs::path work = tree.makeFolder("Work\xe9");

  app->settings.hideAtlasWarning = true;
  ASSERT_TRUE(app->setGameFolder(game));
  app->setWorkFolder(work);
  app->settings.exportSettings.ao = true;
  app->settingsDirty = true;
  frames(3);
  app->setWorkFolder(work);
  frames(3);

  EXPECT_EQ(texts(app->messages), (std::vector<std::string>{cannotBeKept("game folder", game),
                                                            cannotBeKept("Work folder", work)}));
  EXPECT_EQ(app->settings.gameDir, game);
  EXPECT_EQ(app->settings.workFolder, work);
  Settings expected = app->settings;
  expected.gameDir.clear();
  expected.workFolder = settings.workFolder;
  EXPECT_EQ(readSettingsFile(settingsFile()), expected);
  EXPECT_TRUE(expected.hideAtlasWarning && expected.exportSettings.ao);
}

}  // namespace
