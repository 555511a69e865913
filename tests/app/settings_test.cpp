/*
 * Checks how Settings are read from and written to a JSON file, and how loadSettings picks a file
 * and reports on it. Each test runs in its own temporary folder. read() writes the given text
 * under the current file name and parses it with readSettingsFile alone, so it produces no notice
 * and moves nothing. loadSettings returns the settings with a notice and a saveAllowed flag: it
 * reads the current file or else the legacy one, and moves an unreadable current file to the first
 * free ".unreadable" name. saveSettings writes the keys in sorted order and leaves the old file in
 * place when it fails.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fytest::readText;

// Gives each test an empty folder of its own, cleared both before and after the test so that
// leftovers of an aborted run cannot change a result.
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
    // Always uses the current file name and calls readSettingsFile directly, which bypasses
    // loadSettings, its notice and any moving aside.
    return readSettingsFile(write("Brindlemoor_settings.json", text));
  }

  fs::path folder_;
};

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
  // With no file at all there is no notice and saving is allowed.
  const LoadedSettings loaded = loadSettings(folder_);
  EXPECT_EQ(loaded.notice, "");
  EXPECT_TRUE(loaded.saveAllowed);
  const Settings& s = loaded.settings;
  EXPECT_EQ(s, Settings{});
  EXPECT_FALSE(s.window.valid);
  EXPECT_EQ(s.textureSource, 0);
  EXPECT_TRUE(s.exportSettings.hexrallyStyle);
  EXPECT_TRUE(s.exportSettings.normalFree);
  EXPECT_EQ(s.exportSettings.patterns.normal, "{stem}_normal");
  EXPECT_EQ(settingsPath(folder_), folder_ / "Brindlemoor_settings.json");
}

TEST_F(SettingsFile, BrokenFilesGiveAllDefaults) {
  // None of these texts is a plain JSON object: an array, a syntax error, nothing, a bare string,
  // trailing text, a comment, and a string that is not valid UTF-8. None of them yields partial
  // settings.
  for (const char* text : {"[1, 2]", "{\"gameDir\": :", "", "\"text\"", "{\"gameDir\": \"a\"} x",
                           "{\"gameDir\": \"a\" /* note */}", "{\"gameDir\": \"\xff\"}"})
    EXPECT_EQ(read(text), Settings{}) << text;
}

TEST_F(SettingsFile, DevicesAndHugeFilesAreNotReadAndGiveTheDefaults) {
  // /dev/zero never ends, so it must be refused rather than read.
  EXPECT_EQ(readSettingsFile("/dev/zero"), Settings{});
  const fs::path huge = write("Brindlemoor_settings.json", "{\"gameDir\": \"a\"}");
  // resize_file pads the file with zero bytes to one past fw::kMaxTextFileBytes; the valid JSON at
  // its start does not save it.
  fs::resize_file(huge, fw::kMaxTextFileBytes + 1);
  EXPECT_EQ(readSettingsFile(huge), Settings{});
}

TEST_F(SettingsFile, WrongKeysFallBackOneByOne) {
  // Each key falls back on its own: gameDir as a number and hideAtlasWarning as a string take
  // their defaults, the two folders are kept, and the unknown key "other" is ignored.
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
  // Only the exact names "work" and "folder" give 1 and 2. Any other value, such as "Folder",
  // "game" or the number 2, gives 0 even beside a texture folder. Only an absent key is derived
  // from textureFolder: a non-empty folder gives 2 and an empty one gives 0.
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
  // The fifth field holds maximized and the sixth holds valid, so a rectangle that is read is
  // marked valid; a negative x is accepted.
  EXPECT_EQ(s.window, (WindowRect{-20, 40, 1280, 800, true, true}));
  // Each case spoils one thing: a zero width, a fraction, an integral value written as 100.0, a
  // missing key, a height of 32769, an x of 1000001, a width too large for a signed 64-bit
  // integer, maximized given as 1, or an array. Each leaves the window invalid while gameDir is
  // still read.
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
  // Keys absent from the block take their defaults one by one, so a block holding only extras
  // differs from the default only there.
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

  // A single wrong key discards the whole block, good keys included: ao as a string takes format
  // "tga" down with it, "PNG" in upper case and the number 1 are not formats, and patterns must be
  // an object of strings.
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

// Sets every field away from its default, with bytes beyond ASCII in two folders and in a pattern,
// so a round trip that dropped or re-encoded any field would fail.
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
  // Keys are sorted at every level and indented by two spaces, and the text ends with a newline.
  // textureSource 1 is written as "work", format 1 as "tga", and bytes beyond ASCII as they are
  // rather than as escapes.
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
  EXPECT_EQ(readText(path), expected);
}

TEST_F(SettingsFile, AnInvalidRectangleIsNotWritten) {
  Settings s;
  // valid is false, so the rectangle must be left out although its other fields are set;
  // textureSource 7 has no name and is written as "game".
  s.window = WindowRect{1, 2, 3, 4, true, false};
  s.textureSource = 7;
  const fs::path path = settingsPath(folder_);
  ASSERT_TRUE(saveSettings(path, s));
  const std::string text = readText(path);
  EXPECT_EQ(text.find("\"window\""), std::string::npos);
  EXPECT_NE(text.find("\"textureSource\": \"game\""), std::string::npos);
}

TEST_F(SettingsFile, LegacyFileIsReadUntilTheCurrentOneExists) {
  // The legacy name is used while the current file is absent. Saving creates the current file,
  // which then wins, and the legacy file is never rewritten.
  write("quillfen_settings.json", R"({"gameDir": "old"})");
  EXPECT_EQ(loadSettings(folder_).settings.gameDir, fs::path("old"));
  Settings s;
  s.gameDir = fs::path("new");
  ASSERT_TRUE(saveSettings(settingsPath(folder_), s));
  EXPECT_EQ(loadSettings(folder_).settings.gameDir, fs::path("new"));
  EXPECT_EQ(readText(folder_ / "quillfen_settings.json"), R"({"gameDir": "old"})");
  // A current file that cannot be used still wins: its defaults, not the old file.
  write("Brindlemoor_settings.json", "{broken");
  EXPECT_EQ(loadSettings(folder_).settings, Settings{});
}

TEST_F(SettingsFile, AFailedWriteKeepsTheOldFile) {
  const fs::path path = settingsPath(folder_);
  Settings good;
  good.gameDir = fs::path("kept");
  ASSERT_TRUE(saveSettings(path, good));
  const std::string before = readText(path);

  Settings bad;
  bad.gameDir = fs::path("broken\xff");  // not UTF-8: cannot be serialised
  std::string failure;
  // The failure text says why the save failed, and the earlier file is left byte for byte.
  EXPECT_FALSE(saveSettings(path, bad, &failure));
  EXPECT_EQ(failure, "a folder name is not valid UTF-8");
  EXPECT_EQ(readText(path), before);

  // These failures carry the system's own text: one for a missing parent folder, one for a parent
  // that is a regular file.
  EXPECT_FALSE(saveSettings(folder_ / "missing" / "Brindlemoor_settings.json", good, &failure));
  EXPECT_EQ(failure, "No such file or directory");
  EXPECT_FALSE(saveSettings(path / "Brindlemoor_settings.json", good, &failure));
  EXPECT_EQ(failure, "Not a directory");
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

std::string notReadable(const fs::path& file, const std::string& reason) {
  return "Could not read the settings file " + file.string() + ": " + reason + ".";
}

std::string movedTo(const fs::path& kept) {
  return " It was moved to " + kept.string() + "; defaults are used.";
}

// A current file that exists but cannot be read as settings is moved aside
// before anything can overwrite it, to the first free name: one typo after
// another leaves every file kept, and an entry there of any kind stays.
TEST_F(SettingsFile, UnreadableFilesAreMovedAsideToTheFirstFreeName) {
  const fs::path file = settingsPath(folder_);
  // Free names run from the plain suffix through "-2", "-3" and so on. A file, a folder, a symlink
  // and a dangling symlink already hold the first four, so the first case lands on "-5" and each
  // later case on the next number.
  const fs::path kept = folder_ / "Brindlemoor_settings.json.unreadable";
  write("Brindlemoor_settings.json.unreadable", "an older copy");
  fs::create_directory(folder_ / "Brindlemoor_settings.json.unreadable-2");
  fs::create_symlink(kept, folder_ / "Brindlemoor_settings.json.unreadable-3");
  fs::create_symlink(folder_ / "nowhere", folder_ / "Brindlemoor_settings.json.unreadable-4");
  const struct {
    std::string text;
    std::string reason;  // empty: a reason of the JSON parser's own
    std::string keptAs;
  } cases[] = {
      {"{\"gameDir\": : 1}", "", "-5"},
      {"{\"gameDir\": \"/games\", \"window\": {\"x\": 1", "", "-6"},
      {"[1, 2]", "it holds a JSON array, not an object", "-7"},
      {"\"text\"", "it holds a JSON string, not an object", "-8"},
  };
  for (const auto& c : cases) {
    // Each round writes a new current file, because the previous round moved its file away.
    write("Brindlemoor_settings.json", c.text);
    const LoadedSettings loaded = loadSettings(folder_);
    EXPECT_EQ(loaded.settings, Settings{}) << c.text;
    EXPECT_TRUE(loaded.saveAllowed);
    const fs::path keptAs = kept.string() + c.keptAs;
    // The parser's own messages are not fixed here, so only the start and the end of the notice
    // are checked.
    if (c.reason.empty()) {
      const std::string lead =
          "Could not read the settings file " + file.string() + ": not valid JSON: ";
      const std::string tail = "." + movedTo(keptAs);
      EXPECT_EQ(loaded.notice.rfind(lead, 0), 0u) << loaded.notice;
      ASSERT_GE(loaded.notice.size(), tail.size());
      EXPECT_EQ(loaded.notice.substr(loaded.notice.size() - tail.size()), tail);
    } else {
      EXPECT_EQ(loaded.notice, notReadable(file, c.reason) + movedTo(keptAs));
    }
    EXPECT_EQ(readText(keptAs), c.text);
    // symlink_status does not follow links, so any entry left at the current name, even a dangling
    // link, fails this check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "moved, not copied";
  }
  // Every entry that held a name before the loop is untouched, whatever its kind.
  EXPECT_EQ(readText(kept), "an older copy");
  EXPECT_TRUE(fs::is_empty(folder_ / "Brindlemoor_settings.json.unreadable-2"));
  EXPECT_EQ(fs::read_symlink(folder_ / "Brindlemoor_settings.json.unreadable-3"), kept);
  EXPECT_EQ(fs::read_symlink(folder_ / "Brindlemoor_settings.json.unreadable-4"),
            folder_ / "nowhere");
}

// A sparse 4 GiB file costs nothing to keep: the same file gets a new name,
// and no byte of it is read or written.
TEST_F(SettingsFile, AHugeFileIsMovedNotCopied) {
  const fs::path file = write("Brindlemoor_settings.json", "{\"gameDir\": \"a\"}");
  // 4 << 30 is 4294967296 bytes, far above the read limit; resize_file grows the file without
  // writing its data.
  const uint64_t size = uint64_t{4} << 30;
  fs::resize_file(file, size);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const LoadedSettings loaded = loadSettings(folder_);
  const fs::path kept = folder_ / "Brindlemoor_settings.json.unreadable";
  EXPECT_EQ(
      loaded.notice,
      notReadable(file, "file too large (" + std::to_string(size) + " bytes)") + movedTo(kept));
  struct stat after {};
  ASSERT_EQ(::stat(kept.c_str(), &after), 0);
  // The same inode and device show that the file was renamed, not copied.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_dev, before.st_dev);
  EXPECT_EQ(static_cast<uint64_t>(after.st_size), size);
  // The kept file is the only entry left: the current name is gone and no copy exists.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// With no free name left the file cannot be kept: it is not touched, and
// nothing may be saved in this run.
TEST_F(SettingsFile, AFileThatCannotBeMovedAsideStopsEverySave) {
  const fs::path file = write("Brindlemoor_settings.json", "{broken");
  const fs::path kept = folder_ / "Brindlemoor_settings.json.unreadable";
  // The plain name and "-2" through "-100" are all taken, so no name is free.
  write("Brindlemoor_settings.json.unreadable", "taken");
  for (int n = 2; n <= 100; ++n)
    write("Brindlemoor_settings.json.unreadable-" + std::to_string(n), "taken");
  const LoadedSettings loaded = loadSettings(folder_);
  // Without a kept copy the broken file must not be overwritten, so saving is refused for the rest
  // of the run and the file stays as it was.
  EXPECT_FALSE(loaded.saveAllowed);
  EXPECT_EQ(loaded.settings, Settings{});
  const std::string tail = ". It could not be moved aside (every name from " + kept.string() +
                           " to " + kept.string() +
                           "-100 is taken); defaults are used, and nothing is saved until the "
                           "program is restarted.";
  ASSERT_GE(loaded.notice.size(), tail.size()) << loaded.notice;
  EXPECT_EQ(loaded.notice.substr(loaded.notice.size() - tail.size()), tail);
  EXPECT_EQ(readText(file), "{broken");
  EXPECT_EQ(readText(kept.string() + "-100"), "taken");
}

TEST_F(SettingsFile, AFolderAtTheFilesNameIsNamedWithTheSystemsReason) {
  const fs::path file = settingsPath(folder_);
  // A folder at the file's name cannot be read, and it is neither moved nor replaced: the notice
  // carries the system's reason and no moved-aside sentence, and saving stays allowed.
  fs::create_directory(file);
  const LoadedSettings loaded = loadSettings(folder_);
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_TRUE(loaded.saveAllowed);
  EXPECT_EQ(loaded.notice, notReadable(file, "Is a directory") + " Defaults are used.");
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_FALSE(fs::exists(folder_ / "Brindlemoor_settings.json.unreadable"));
}

// The older file is only read, never written: it stays where it is, and
// the Notice says how to use it again.
TEST_F(SettingsFile, AnUnreadableOlderFileIsLeftAsItIs) {
  // The legacy file holds an array. It stays in place, no current file is created, and nothing is
  // moved aside.
  const fs::path legacy = write("quillfen_settings.json", "[\"gameDir\"]");
  const LoadedSettings loaded = loadSettings(folder_);
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_TRUE(loaded.saveAllowed);
  EXPECT_EQ(loaded.notice,
            notReadable(legacy, "it holds a JSON array, not an object") +
                " It is left as it is; defaults are used. It is read only while no "
                "Brindlemoor_settings.json exists beside it: once it is mended, rename it to "
                "Brindlemoor_settings.json to use it again.");
  EXPECT_EQ(readText(legacy), "[\"gameDir\"]");
  EXPECT_FALSE(fs::exists(settingsPath(folder_)));
  EXPECT_FALSE(fs::exists(folder_ / "quillfen_settings.json.unreadable"));
}

TEST_F(SettingsFile, MissingAndReadableFilesGiveNoNotice) {
  EXPECT_EQ(loadSettings(folder_).notice, "");
  // Keys of the wrong type only fall back to their defaults; the file is still readable, so there
  // is no notice and nothing is moved.
  write("Brindlemoor_settings.json", R"({"gameDir": 5, "export": {"ao": "yes"}})");
  const LoadedSettings loaded = loadSettings(folder_);
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_EQ(loaded.notice, "") << "keys of the wrong type are no unreadable file";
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

  // keepStoredFolders puts back the stored value of each folder that cannot be written and reports
  // each one, the game folder first, with the value it turned down; workFolder and
  // hideAtlasWarning keep their new values.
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
  // After the swap every folder can be saved, so a second call finds nothing to replace.
  EXPECT_TRUE(keepStoredFolders(settings, stored).empty());
}

}  // namespace
