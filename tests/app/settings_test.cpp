#include "app/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file_bytes.h"

namespace {

namespace fs = std::filesystem;

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::path(testing::TempDir()) /
        ("settings_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  Settings read(const std::string& text) {
    return readSettingsFile(write("Brindlemoor_settings.json", text));
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path folder_;
};

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
  const Settings s = loadSettings(folder_);
  EXPECT_EQ(s, Settings{});
  EXPECT_FALSE(s.window.valid);
  EXPECT_EQ(s.textureSource, 0);
  EXPECT_TRUE(s.exportSettings.hexrallyStyle);
  EXPECT_TRUE(s.exportSettings.normalFree);
  EXPECT_EQ(s.exportSettings.patterns.normal, "{stem}_normal");
  EXPECT_EQ(settingsPath(folder_), folder_ / "Brindlemoor_settings.json");
}

TEST_F(SettingsFile, BrokenFilesGiveAllDefaults) {
  for (const char* text : {"[1, 2]", "{\"gameDir\": :", "", "\"text\"", "{\"gameDir\": \"a\"} x",
                           "{\"gameDir\": \"a\" /* note */}", "{\"gameDir\": \"\xff\"}"})
    EXPECT_EQ(read(text), Settings{}) << text;
}

TEST_F(SettingsFile, DevicesAndHugeFilesAreNotReadAndGiveTheDefaults) {
  EXPECT_EQ(readSettingsFile("/dev/zero"), Settings{});
  const fs::path huge = write("Brindlemoor_settings.json", "{\"gameDir\": \"a\"}");
  fs::resize_file(huge, fw::kMaxTextFileBytes + 1);
  EXPECT_EQ(readSettingsFile(huge), Settings{});
}

TEST_F(SettingsFile, WrongKeysFallBackOneByOne) {
  const Settings s = read(R"({"gameDir": 5, "textureFolder": "tex", "hideAtlasWarning": "yes",
                              "workFolder": "work", "other": 1})");
  EXPECT_TRUE(s.gameDir.empty());
  EXPECT_EQ(s.textureFolder, fs::path("tex"));
  EXPECT_FALSE(s.hideAtlasWarning);
  EXPECT_EQ(s.workFolder, fs::path("work"));
  EXPECT_EQ(s.textureSource, 2);  // absent, with a texture folder
}

TEST_F(SettingsFile, TextureSourceByExactName) {
  struct Case {
    const char* json;
    int source;
  };
  const Case cases[] = {
      {R"({"textureSource": "work"})", 1},
      {R"({"textureSource": "folder"})", 2},
      {R"({"textureSource": "Folder", "textureFolder": "t"})", 0},
      {R"({"textureSource": "game", "textureFolder": "t"})", 0},
      {R"({"textureSource": 2})", 0},
      {R"({"textureFolder": "t"})", 2},
      {R"({"textureFolder": ""})", 0},
      {R"({})", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.json).textureSource, c.source) << c.json;
}

TEST_F(SettingsFile, WindowIsAllOrNothing) {
  const Settings s =
      read(R"({"window": {"x": -20, "y": 40, "width": 1280, "height": 800, "maximized": true}})");
  EXPECT_EQ(s.window, (WindowRect{-20, 40, 1280, 800, true, true}));
  const char* bad[] = {
      R"({"gameDir": "g", "window": {"x": 0, "y": 0, "width": 0, "height": 800, "maximized": false}})",
      R"({"gameDir": "g", "window": {"x": 1.5, "y": 0, "width": 10, "height": 800, "maximized": false}})",
      R"({"gameDir": "g", "window": {"x": 0, "y": 0, "width": 100.0, "height": 800, "maximized": false}})",
      R"({"gameDir": "g", "window": {"x": 0, "y": 0, "width": 10, "height": 800}})",
      R"({"gameDir": "g", "window": {"x": 0, "y": 0, "width": 10, "height": 32769, "maximized": false}})",
      R"({"gameDir": "g", "window": {"x": 1000001, "y": 0, "width": 10, "height": 8, "maximized": false}})",
      R"({"gameDir": "g", "window": {"x": 0, "y": 0, "width": 18446744073709551615, "height": 8, "maximized": false}})",
      R"({"gameDir": "g", "window": {"x": 0, "y": 0, "width": 10, "height": 8, "maximized": 1}})",
      R"({"gameDir": "g", "window": [0, 0, 10, 8, false]})",
  };
  for (const char* text : bad) {
    const Settings b = read(text);
    EXPECT_FALSE(b.window.valid) << text;
    EXPECT_EQ(b.gameDir, fs::path("g")) << text;
  }
}

TEST_F(SettingsFile, ExportBlockIsAllOrNothing) {
  const Settings one = read(R"({"export": {"extras": true}})");
  ExportSettings expected;
  expected.extras = true;
  EXPECT_EQ(one.exportSettings, expected);

  const Settings full = read(R"({"export": {"hexrallyStyle": false, "format": "tga",
      "folderFree": "free", "patterns": {"normal": "{stem}-n"}, "aoFree": true}})");
  EXPECT_FALSE(full.exportSettings.hexrallyStyle);
  EXPECT_EQ(full.exportSettings.format, 1);
  EXPECT_EQ(full.exportSettings.folderFree, fs::path("free"));
  EXPECT_EQ(full.exportSettings.patterns.normal, "{stem}-n");
  EXPECT_EQ(full.exportSettings.patterns.ao, "{stem}_ao");
  EXPECT_TRUE(full.exportSettings.aoFree);

  for (const char* text : {
           R"({"gameDir": "g", "export": {"ao": "yes", "format": "tga"}})",
           R"({"gameDir": "g", "export": {"format": "PNG", "extras": true}})",
           R"({"gameDir": "g", "export": {"format": 1, "extras": true}})",
           R"({"gameDir": "g", "export": {"patterns": "x", "extras": true}})",
           R"({"gameDir": "g", "export": {"patterns": {"ao": 3}, "extras": true}})",
           R"({"gameDir": "g", "export": {"extrasFolder": false, "extras": true}})",
           R"({"gameDir": "g", "export": [1]})",
       }) {
    const Settings s = read(text);
    EXPECT_EQ(s.exportSettings, ExportSettings{}) << text;
    EXPECT_EQ(s.gameDir, fs::path("g")) << text;
  }
}

Settings sample() {
  Settings s;
  s.gameDir = fs::path("/games/Hexrally Caf\xc3\xa9");
  s.textureFolder = fs::path("/textures/\xe6\x9c\xa8");
  s.hideAtlasWarning = true;
  s.workFolder = fs::path("/work");
  s.textureSource = 1;
  s.window = WindowRect{-5, 10, 1280, 800, false, true};
  s.exportSettings.hexrallyStyle = false;
  s.exportSettings.folderHexrally = fs::path("/h");
  s.exportSettings.folderFree = fs::path("/f");
  s.exportSettings.extrasFolder = fs::path("/x");
  s.exportSettings.patterns.specular = "{stem}-\xc3\xa9";
  s.exportSettings.ao = true;
  s.exportSettings.extras = true;
  s.exportSettings.normalFree = false;
  s.exportSettings.aoFree = true;
  s.exportSettings.specularFree = true;
  s.exportSettings.displacementFree = true;
  s.exportSettings.format = 1;
  return s;
}

TEST_F(SettingsFile, RoundTripKeepsEveryField) {
  const fs::path path = settingsPath(folder_);
  ASSERT_TRUE(saveSettings(path, sample()));
  EXPECT_EQ(readSettingsFile(path), sample());
  ASSERT_TRUE(saveSettings(path, Settings{}));
  EXPECT_EQ(readSettingsFile(path), Settings{});
}

TEST_F(SettingsFile, WrittenLayout) {
  const fs::path path = settingsPath(folder_);
  ASSERT_TRUE(saveSettings(path, sample()));
  const std::string expected =
      "{\n"
      "  \"export\": {\n"
      "    \"ao\": true,\n"
      "    \"aoFree\": true,\n"
      "    \"displacementFree\": true,\n"
      "    \"extras\": true,\n"
      "    \"extrasFolder\": \"/x\",\n"
      "    \"folderFree\": \"/f\",\n"
      "    \"folderHexrally\": \"/h\",\n"
      "    \"format\": \"tga\",\n"
      "    \"hexrallyStyle\": false,\n"
      "    \"normalFree\": false,\n"
      "    \"patterns\": {\n"
      "      \"ao\": \"{stem}_ao\",\n"
      "      \"displacement\": \"{stem}_displacement\",\n"
      "      \"normal\": \"{stem}_normal\",\n"
      "      \"specular\": \"{stem}-\xc3\xa9\"\n"
      "    },\n"
      "    \"specularFree\": true\n"
      "  },\n"
      "  \"gameDir\": \"/games/Hexrally Caf\xc3\xa9\",\n"
      "  \"hideAtlasWarning\": true,\n"
      "  \"textureFolder\": \"/textures/\xe6\x9c\xa8\",\n"
      "  \"textureSource\": \"work\",\n"
      "  \"window\": {\n"
      "    \"height\": 800,\n"
      "    \"maximized\": false,\n"
      "    \"width\": 1280,\n"
      "    \"x\": -5,\n"
      "    \"y\": 10\n"
      "  },\n"
      "  \"workFolder\": \"/work\"\n"
      "}\n";
  EXPECT_EQ(contents(path), expected);
}

TEST_F(SettingsFile, AnInvalidRectangleIsNotWritten) {
  Settings s;
  s.window = WindowRect{1, 2, 3, 4, true, false};
  s.textureSource = 7;
  const fs::path path = settingsPath(folder_);
  ASSERT_TRUE(saveSettings(path, s));
  const std::string text = contents(path);
  EXPECT_EQ(text.find("\"window\""), std::string::npos);
  EXPECT_NE(text.find("\"textureSource\": \"game\""), std::string::npos);
}

TEST_F(SettingsFile, LegacyFileIsReadUntilTheCurrentOneExists) {
  write("quillfen_settings.json", R"({"gameDir": "old"})");
  EXPECT_EQ(loadSettings(folder_).gameDir, fs::path("old"));
  Settings s;
  s.gameDir = fs::path("new");
  ASSERT_TRUE(saveSettings(settingsPath(folder_), s));
  EXPECT_EQ(loadSettings(folder_).gameDir, fs::path("new"));
  EXPECT_EQ(contents(folder_ / "quillfen_settings.json"), R"({"gameDir": "old"})");
  // A current file that cannot be used still wins: its defaults, not the old file.
  write("Brindlemoor_settings.json", "{broken");
  EXPECT_EQ(loadSettings(folder_), Settings{});
}

TEST_F(SettingsFile, AFailedWriteKeepsTheOldFile) {
  const fs::path path = settingsPath(folder_);
  Settings good;
  good.gameDir = fs::path("kept");
  ASSERT_TRUE(saveSettings(path, good));
  const std::string before = contents(path);

  Settings bad;
  bad.gameDir = fs::path("broken\xff");  // not UTF-8: cannot be serialised
  EXPECT_FALSE(saveSettings(path, bad));
  EXPECT_EQ(contents(path), before);

  EXPECT_FALSE(saveSettings(folder_ / "missing" / "Brindlemoor_settings.json", good));
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

// A current file that exists but cannot be read as settings is kept beside
// it before anything can overwrite it, and the start notice says so.
TEST_F(SettingsFile, UnreadableFilesAreKeptBesideThemWithANotice) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"{\"gameDir\": : 1}",
       "not valid JSON: parse error at line 1, column 13: syntax error while parsing value - "
       "unexpected ':'; expected '[', '{', or a literal"},
      {"{\"gameDir\": \"/games\", \"window\": {\"x\": 1",
       "not valid JSON: parse error at line 1, column 40: syntax error while parsing object - "
       "unexpected end of input; expected '}'"},
      {"[1, 2]", "it holds a JSON array, not an object"},
      {"\"text\"", "it holds a JSON string, not an object"},
  };
  const fs::path file = settingsPath(folder_);
  const fs::path copy = folder_ / "Brindlemoor_settings.json.unreadable";
  write("Brindlemoor_settings.json.unreadable", "an older copy");
  for (const Case& c : cases) {
    write("Brindlemoor_settings.json", c.text);
    std::string notice;
    EXPECT_EQ(loadSettings(folder_, &notice), Settings{}) << c.text;
    EXPECT_EQ(notice, "Could not read the settings file " + file.string() + ": " + c.reason +
                          ". Its contents were kept as " + copy.string() + "; defaults are used.");
    EXPECT_EQ(contents(copy), c.text);
    EXPECT_EQ(contents(file), c.text) << "the file itself is left for the first save";
  }
}

TEST_F(SettingsFile, FilesThatCannotBeOpenedAreNamedWithTheReason) {
  const fs::path file = settingsPath(folder_);
  const fs::path copy = folder_ / "Brindlemoor_settings.json.unreadable";
  write("Brindlemoor_settings.json", "{\"gameDir\": \"a\"}");
  fs::resize_file(file, fw::kMaxTextFileBytes + 1);
  std::string notice;
  EXPECT_EQ(loadSettings(folder_, &notice), Settings{});
  EXPECT_EQ(notice, "Could not read the settings file " + file.string() + ": file too large (" +
                        std::to_string(fw::kMaxTextFileBytes + 1) + " bytes). Its contents were " +
                        "kept as " + copy.string() + "; defaults are used.");
  EXPECT_EQ(fs::file_size(copy), fw::kMaxTextFileBytes + 1);

  // A folder of the file's name holds no bytes to keep.
  fs::remove(file);
  fs::remove(copy);
  fs::create_directory(file);
  EXPECT_EQ(loadSettings(folder_, &notice), Settings{});
  EXPECT_EQ(notice, "Could not read the settings file " + file.string() +
                        ": it cannot be opened. Defaults are used.");
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(SettingsFile, ACopyThatCannotBeMadeIsSaid) {
  const fs::path file = write("Brindlemoor_settings.json", "{broken");
  const fs::path copy = folder_ / "Brindlemoor_settings.json.unreadable";
  fs::create_directory(copy);
  write("Brindlemoor_settings.json.unreadable/inside", "x");
  std::string notice;
  EXPECT_EQ(loadSettings(folder_, &notice), Settings{});
  EXPECT_EQ(notice.rfind("Could not read the settings file " + file.string() +
                             ": not valid JSON: parse error at line 1, column 2: ",
                         0),
            0u)
      << notice;
  const std::string tail = ". Its contents could not be kept as " + copy.string() +
                           " (Directory not empty); defaults are used, and the next save of the "
                           "settings replaces it.";
  ASSERT_GE(notice.size(), tail.size());
  EXPECT_EQ(notice.substr(notice.size() - tail.size()), tail);
  EXPECT_EQ(contents(copy / "inside"), "x");
}

TEST_F(SettingsFile, AnUnreadableOlderFileIsLeftAsItIs) {
  const fs::path legacy = write("quillfen_settings.json", "[\"gameDir\"]");
  std::string notice;
  EXPECT_EQ(loadSettings(folder_, &notice), Settings{});
  EXPECT_EQ(notice, "Could not read the settings file " + legacy.string() +
                        ": it holds a JSON array, not an object. It is left as it is; defaults "
                        "are used.");
  EXPECT_EQ(contents(legacy), "[\"gameDir\"]");
  EXPECT_FALSE(fs::exists(settingsPath(folder_)));
  EXPECT_FALSE(fs::exists(folder_ / "quillfen_settings.json.unreadable"));
}

TEST_F(SettingsFile, MissingAndReadableFilesGiveNoNotice) {
  std::string notice = "unchanged";
  loadSettings(folder_, &notice);
  EXPECT_EQ(notice, "unchanged");
  write("Brindlemoor_settings.json", R"({"gameDir": 5, "export": {"ao": "yes"}})");
  EXPECT_EQ(loadSettings(folder_, &notice), Settings{});
  EXPECT_EQ(notice, "unchanged") << "keys of the wrong type are no unreadable file";
  EXPECT_FALSE(fs::exists(folder_ / "Brindlemoor_settings.json.unreadable"));
  std::string problem;
  readSettingsFile(folder_ / "missing.json", &problem);
  EXPECT_EQ(problem, "");
}

TEST_F(SettingsFile, FoldersThatCannotBeWrittenKeepTheirStoredValue) {
  Settings stored;
  stored.gameDir = fs::path("/games/old");
  stored.exportSettings.extrasFolder = fs::path("/extras/old");
  Settings settings = stored;
  settings.gameDir = fs::path("/games/new\xff");
  settings.workFolder = fs::path("/work/new");
  settings.exportSettings.extrasFolder = fs::path("/extras/\xc3");
  settings.hideAtlasWarning = true;

  const std::vector<UnstorableFolder> replaced = keepStoredFolders(settings, stored);
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_STREQ(replaced[0].setting, "game folder");
  EXPECT_EQ(replaced[0].folder, fs::path("/games/new\xff"));
  EXPECT_STREQ(replaced[1].setting, "extras folder");
  EXPECT_EQ(replaced[1].folder, fs::path("/extras/\xc3"));

  Settings expected = stored;
  expected.workFolder = fs::path("/work/new");
  expected.hideAtlasWarning = true;
  EXPECT_EQ(settings, expected);
  EXPECT_TRUE(saveSettings(settingsPath(folder_), settings));
  EXPECT_TRUE(keepStoredFolders(settings, stored).empty());
}

}  // namespace
