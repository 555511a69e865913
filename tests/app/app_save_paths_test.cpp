// What Save and "Save preset..." do on the paths a user reaches through the
// panels: the extras into the default exports folder, a regeneration that
// fails on Save, a folder gone since it was chosen, the writer's failed and
// skipped files, an empty file where a map goes, the open inputs that
// a name pattern points at (also a source opened from a texture list, one
// reached by another path, and what the panel says of them before Save),
// a folder differing only in letter case, the file of a cleared mask, and a
// preset that cannot be written or is not to replace a file. Every button
// is clicked where the frame draws it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/image_files.h"
#include "game/export_naming.h"
#include "game/texture_list.h"
#include "tests/app/app_test_fixture.h"
#include "tests/game/texture_fixtures.h"

namespace {

namespace fs = std::filesystem;
using apptest::rampImage;
using apptest::resultTexts;
using fytest::readText;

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

  // Free style into the texture folder "mine" that holds rock.png, with the
  // patterns naming the open source image, the own AO file rock_myao.png and,
  // in another letter case, the open mask rock_UV.png; the displacement map
  // rock_D.png is the one file that may be written.
  void startWithInputsAsTargets() {
    Settings settings;
    settings.textureFolder = tree.makeFolder("mine");
    settings.textureSource = fy::kTextureFolderSource;
    ExportSettings& options = settings.exportSettings;
    options.hexrallyStyle = false;
    options.aoFree = options.specularFree = options.displacementFree = true;
    options.patterns = {"{stem}", "{stem}_myao", "{stem}_uv", "{stem}_D"};
    source = writePng("mine/rock.png", rampImage(64, 64));
    start(settings, source);
    ownAo = writePng("mine/rock_myao.png", rampImage(64, 64));  // RGB
    dialogAnswers.push_back(ownAo);
    ASSERT_TRUE(pressItem("controls", {"export", "Use my own AO file..."}));
    mask = writePng("mine/rock_UV.png", fw::Image(64, 64, 1));
    dialogAnswers.push_back(mask);
    ASSERT_TRUE(pressItem("root", {"Open mask..."}));
    ASSERT_TRUE(app->pipeline.mask());
    ASSERT_TRUE(app->messages.empty()) << app->messages[0].text;
    for (const fs::path& input : {source, ownAo, mask}) inputBytes.push_back(readText(input));
  }

  // The planned files that are the open inputs, with why Save refuses each.
  std::vector<std::pair<fs::path, std::string>> refusedInputs() const {
    const fs::path folder = source.parent_path();
    std::vector<std::pair<fs::path, std::string>> refused;
    const std::pair<fs::path, const char*> inputs[] = {
        {source, "the open source image"},
        {ownAo, "your own AO file"},
        {folder / "rock_uv.png", "the open UV mask"}};
    for (const auto& [file, input] : inputs) refused.emplace_back(file, refusal(file, input));
    return refused;
  }

  std::vector<std::string> expectedRefusals() const {
    std::vector<std::string> lines;
    for (const auto& [file, reason] : refusedInputs()) {
      lines.push_back("Failed: " + fw::toUtf8(file) + ": " + reason);
    }
    return lines;
  }

  static std::string refusal(const fs::path& file, const std::string& input) {
    return fw::toUtf8(file) + " is " + input + " and is never written over";
  }

  // Picks the row of that name in the texture list behind the button and
  // presses "Use as source".
  void openFromList(const char* button, const std::string& name) {
    ASSERT_TRUE(pressItem("controls", {"game", button}));
    const std::vector<std::string>& list = app->settings.textureSource == fy::kGameArtSource
                                               ? app->gameTextureList
                                               : app->folderTextureList;
    const auto row = std::find(list.begin(), list.end(), name);
    ASSERT_NE(row, list.end()) << name;
    app->textureSelection = static_cast<int>(row - list.begin());  // the row clicked once
    ASSERT_TRUE(pressItem("controls", {"game", "Use as source"}));
    ASSERT_TRUE(app->messages.empty()) << app->messages[0].text;
  }

  bool chooseExportFolder(const fs::path& folder) {
    dialogAnswers.push_back(folder);
    return pressItem("controls", {"export", "Change...##folder"});
  }

  // A game folder whose POD holds `podFiles`, with the Work folder "Work"
  // and the texture folder "Mine" beside it; free style with the normal map
  // named {stem}.
  void startWithGameAndFolders(const std::vector<fytest::PodFile>& podFiles) {
    Settings settings = gameWith(podFiles);
    settings.workFolder = tree.makeFolder("Work");
    settings.textureFolder = tree.makeFolder("Mine");
    settings.exportSettings.hexrallyStyle = false;
    settings.exportSettings.patterns.normal = "{stem}";
    start(settings);
  }

  // The source file, written by the test, opened from its folder and
  // exported free style into `out` with the normal map named {stem} and the
  // AO map on.
  void startWithSourceNamedInto(const fs::path& out, const fs::path& sourceFile) {
    Settings settings;
    settings.textureFolder = sourceFile.parent_path();
    settings.textureSource = fy::kTextureFolderSource;
    settings.exportSettings.hexrallyStyle = false;
    settings.exportSettings.patterns.normal = "{stem}";
    settings.exportSettings.aoFree = true;
    source = sourceFile;
    start(settings, source);
    ASSERT_TRUE(chooseExportFolder(out));
  }

  void expectInputsKept() const {
    const fs::path inputs[] = {source, ownAo, mask};
    for (std::size_t i = 0; i < inputBytes.size(); ++i) {
      EXPECT_TRUE(readText(inputs[i]) == inputBytes[i]) << inputs[i] << " was written over";
    }
    EXPECT_EQ(fw::loadImage(ownAo).channels, 3);
  }

  fs::path artFolder;
  fs::path source;
  fs::path ownAo;
  fs::path mask;
  std::vector<std::string> inputBytes;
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

// A folder that Save writes into and that is gone since it was chosen is
// made again, with its parents, once a map is about to go in, as the
// command-line program makes its output folder: the texture folder the list
// shows, and a folder chosen with Change.... Every planned map is written.
TEST_F(SavePathsTest, AFolderGoneSinceItWasChosenIsMadeAgainAtSave) {
  Settings settings;
  settings.textureFolder = tree.makeFolder("mine");
  settings.textureSource = fy::kTextureFolderSource;
  settings.exportSettings.extras = true;
  start(settings, writePng("mine/rock.png", rampImage(64, 64)));
  const auto expectWrittenInto = [this](const fs::path& folder) {
    std::vector<std::string> expected;
    for (const fs::path& file :
         {folder / "rock_N.png", exportsFolder() / "rock_S.png", exportsFolder() / "rock_D.png"}) {
      expected.push_back("Written: " + fw::toUtf8(file));
      EXPECT_EQ(fw::loadImage(file).width, 64) << file;
    }
    EXPECT_EQ(resultTexts(*app), expected);
    fs::remove_all(exportsFolder());
  };
  fs::remove_all(settings.textureFolder);  // moved away while the texture stays open
  ASSERT_TRUE(pressSave());
  expectWrittenInto(settings.textureFolder);

  const fs::path chosen = tree.makeFolder("stick/maps");
  ASSERT_TRUE(chooseExportFolder(chosen));
  fs::remove_all(chosen.parent_path());
  ASSERT_TRUE(pressSave());
  EXPECT_TRUE(openPopups().empty());
  expectWrittenInto(chosen);
}

// In the free style too: a chosen folder gone since it was chosen is made
// again at Save, and every planned map goes in.
TEST_F(SavePathsTest, AFreeStyleSaveMakesAChosenFolderGoneSinceAgain) {
  const fs::path chosen = tree.makeFolder("stick/maps");
  tree.makeFolder("mine");
  startWithSourceNamedInto(chosen, writePng("mine/rock.png", rampImage(64, 64)));
  fs::remove_all(chosen.parent_path());
  ASSERT_TRUE(pressSave());
  EXPECT_TRUE(openPopups().empty());
  std::vector<std::string> expected;
  for (const fs::path& file : {chosen / "rock.png", chosen / "rock_ao.png"}) {
    expected.push_back("Written: " + fw::toUtf8(file));
    EXPECT_EQ(fw::loadImage(file).width, 64) << file;
  }
  EXPECT_EQ(resultTexts(*app), expected);
}

TEST_F(SavePathsTest, SaveNeverWritesOverTheOpenInputsAndWritesTheOtherMaps) {
  startWithInputsAsTargets();
  ASSERT_TRUE(pressSave());

  EXPECT_TRUE(openPopups().empty());  // the inputs are no files to overwrite
  const fs::path displacement = source.parent_path() / "rock_D.png";
  std::vector<std::string> expected = expectedRefusals();
  expected.push_back("Written: " + fw::toUtf8(displacement));
  ASSERT_EQ(resultTexts(*app), expected);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(app->exportResults[i].kind, kMessageError);
  expectInputsKept();
  EXPECT_EQ(fw::loadImage(displacement).width, 64);
  frame();
  for (const std::string& line : expected) EXPECT_TRUE(shown(line)) << line << "\n" << frameText;
}

TEST_F(SavePathsTest, OverwritingReplacesOnlyTheFilesTheQuestionNamed) {
  startWithInputsAsTargets();
  const fs::path displacement = source.parent_path() / "rock_D.png";
  std::ofstream(displacement, std::ios::binary) << "old";
  ASSERT_TRUE(pressSave());
  frame();
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Overwrite files?"});
  EXPECT_EQ(app->existingFiles, std::vector<std::string>{fw::toUtf8(displacement)});

  ASSERT_TRUE(pressItem("Overwrite files?", {"Overwrite"}));
  std::vector<std::string> expected = expectedRefusals();
  expected.push_back("Written: " + fw::toUtf8(displacement));
  EXPECT_EQ(resultTexts(*app), expected);
  expectInputsKept();
  EXPECT_EQ(fw::loadImage(displacement).width, 64);
}

TEST_F(SavePathsTest, ThePanelSaysWhichPlannedFilesWillNotBeWrittenAndWhy) {
  const fs::path folder = tree.makeFolder("mine");
  std::ofstream(folder / "rock_D.png", std::ios::binary) << "old";
  startWithInputsAsTargets();
  frame();
  for (const auto& [file, reason] : refusedInputs()) {
    EXPECT_TRUE(shown("! Will not be written: " + reason)) << reason << "\n" << frameText;
    const std::string exists =
        fw::toUtf8(file.filename()) + " already exists in " + fw::toUtf8(folder) + ".";
    EXPECT_FALSE(shown(exists)) << exists << "\n" << frameText;
  }
  // A file that Save may replace still carries the planner's warning.
  EXPECT_TRUE(shown("! rock_D.png already exists in " + fw::toUtf8(folder) + ".")) << frameText;
  EXPECT_FALSE(shown("Will not be written: " + fw::toUtf8(folder / "rock_D.png"))) << frameText;
}

TEST_F(SavePathsTest, ASourceOpenedFromATextureListIsNeverWrittenOver) {
  struct Case {
    const char* button;
    std::string listName;
    fs::path file;     // the source's file on disk
    std::string stem;  // of the planned normal map
  };
  for (const char* folder : {"Game/Art", "Work/Art", "Mine"}) tree.makeFolder(folder);
  const Case cases[] = {
      {"Game Art", "ROCK.PNG", writePng("Game/Art/rock.png", rampImage(64, 64)), "ROCK"},
      {"Work Art", "wall.png", writePng("Work/Art/wall.png", rampImage(64, 64)), "wall"},
      {"Folder...", "stone.png", writePng("Mine/stone.png", rampImage(64, 64)), "stone"}};
  startWithGameAndFolders({{"ART\\SAND.PNG", fytest::pngBytes(rampImage(64, 64))}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_NO_FATAL_FAILURE(openFromList(c.button, c.listName));
    const fs::path folder = c.file.parent_path();
    ASSERT_TRUE(chooseExportFolder(folder));
    frame();
    const std::string bytes = readText(c.file);
    const fs::path target = folder / (c.stem + ".png");
    const std::string reason = refusal(target, "the open source image");
    EXPECT_TRUE(shown("! Will not be written: " + reason)) << frameText;

    ASSERT_TRUE(pressSave());
    EXPECT_TRUE(openPopups().empty());  // the source is no file to overwrite
    EXPECT_EQ(resultTexts(*app),
              std::vector<std::string>{"Failed: " + fw::toUtf8(target) + ": " + reason});
    EXPECT_TRUE(readText(c.file) == bytes) << c.file << " was written over";
  }
}

// The source's file reached by a second path that no symbolic link joins to
// it: a hard link in the export folder, where the normal map's pattern
// gives the source's own name. Save refuses it, also when the AO map
// already there makes it ask about overwriting and the answer is yes.
TEST_F(SavePathsTest, ASourceReachedByAnotherPathIsNeverWrittenOver) {
  for (const bool aoExists : {false, true}) {
    SCOPED_TRACE(aoExists ? "Overwrite answered" : "nothing to overwrite");
    const std::string run = aoExists ? "2" : "1";
    const fs::path out = tree.makeFolder("out" + run);
    tree.makeFolder("mine" + run);
    const fs::path file = writePng("mine" + run + "/rock.png", rampImage(64, 64));
    const fs::path link = out / "rock.png";
    fs::create_hard_link(file, link);
    const fs::path ao = out / "rock_ao.png";
    if (aoExists) std::ofstream(ao, std::ios::binary) << "old";
    ASSERT_NO_FATAL_FAILURE(startWithSourceNamedInto(out, file));
    const std::string bytes = readText(source);
    frame();
    const std::string reason = refusal(link, "the open source image");
    EXPECT_TRUE(shown("! Will not be written: " + reason)) << frameText;

    ASSERT_TRUE(pressSave());
    frame();
    if (aoExists) {
      ASSERT_EQ(openPopups(), std::vector<std::string>{"Overwrite files?"});
      EXPECT_EQ(app->existingFiles, std::vector<std::string>{fw::toUtf8(ao)});
      ASSERT_TRUE(pressItem("Overwrite files?", {"Overwrite"}));
    }
    EXPECT_TRUE(openPopups().empty());
    EXPECT_EQ(resultTexts(*app),
              (std::vector<std::string>{"Failed: " + fw::toUtf8(link) + ": " + reason,
                                        "Written: " + fw::toUtf8(ao)}));
    EXPECT_TRUE(readText(source) == bytes) << source << " was written over";
    EXPECT_TRUE(fs::equivalent(source, link));
    stop();
  }
}

// Folder names that differ only in letter case are two folders: the map
// named as the source goes into the empty one beside the source's folder.
TEST_F(SavePathsTest, AFolderDifferingOnlyInLetterCaseIsAnotherFolder) {
  tree.makeFolder("Tex");
  const fs::path out = tree.makeFolder("tex");
  ASSERT_NO_FATAL_FAILURE(
      startWithSourceNamedInto(out, writePng("Tex/rock.png", rampImage(64, 64))));
  const std::string bytes = readText(source);
  frame();
  EXPECT_FALSE(shown("! Will not be written")) << frameText;

  ASSERT_TRUE(pressSave());
  frame();
  EXPECT_TRUE(openPopups().empty());
  const fs::path normal = out / "rock.png";
  EXPECT_EQ(resultTexts(*app),
            (std::vector<std::string>{"Written: " + fw::toUtf8(normal),
                                      "Written: " + fw::toUtf8(out / "rock_ao.png")}));
  EXPECT_EQ(fw::loadImage(normal).width, 64);
  EXPECT_FALSE(readText(normal) == bytes);  // the normal map, not a copy of the source
  EXPECT_TRUE(readText(source) == bytes) << source << " was written over";
}

// A mask that was cleared is no longer an input: its file is written over
// like any other file once the overwrite question is answered.
TEST_F(SavePathsTest, TheFileOfAClearedMaskIsWrittenOverLikeAnyOther) {
  Settings settings;
  settings.textureFolder = tree.makeFolder("mine");
  settings.textureSource = fy::kTextureFolderSource;
  settings.exportSettings.hexrallyStyle = false;
  settings.exportSettings.patterns.normal = "{stem}_uv";
  source = writePng("mine/rock.png", rampImage(64, 64));
  start(settings, source);
  mask = writePng("mine/rock_uv.png", fw::Image(64, 64, 1));
  dialogAnswers.push_back(mask);
  ASSERT_TRUE(pressItem("root", {"Open mask..."}));
  ASSERT_TRUE(app->pipeline.mask());
  frame();
  const std::string reason = refusal(mask, "the open UV mask");
  EXPECT_TRUE(shown("! Will not be written: " + reason)) << frameText;

  ASSERT_TRUE(pressItem("root", {"Clear mask"}));
  ASSERT_FALSE(app->pipeline.mask());
  frame();
  EXPECT_FALSE(shown("! Will not be written")) << frameText;
  ASSERT_TRUE(pressSave());
  frame();
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Overwrite files?"});
  EXPECT_EQ(app->existingFiles, std::vector<std::string>{fw::toUtf8(mask)});
  ASSERT_TRUE(pressItem("Overwrite files?", {"Overwrite"}));
  EXPECT_EQ(resultTexts(*app), std::vector<std::string>{"Written: " + fw::toUtf8(mask)});
  EXPECT_EQ(fw::loadImage(mask).channels, 3);  // the normal map, no longer the mask
}

TEST_F(SavePathsTest, AGameTextureFromAPodLeavesItsLooseCopyToTheOverwriteQuestion) {
  tree.makeFolder("Game/Art");
  const fs::path loose = writePng("Game/Art/ROCK.PNG", rampImage(32, 32));  // shadowed
  startWithGameAndFolders({{"ART\\ROCK.PNG", fytest::pngBytes(rampImage(64, 64))}});
  const fs::path target = loose.parent_path() / "ROCK.png";
  ASSERT_NO_FATAL_FAILURE(openFromList("Game Art", "ROCK.PNG"));
  ASSERT_EQ(app->sourceWidth, 64);  // the POD's copy
  ASSERT_TRUE(chooseExportFolder(loose.parent_path()));
  ASSERT_TRUE(pressSave());
  frame();
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Overwrite files?"});
  EXPECT_EQ(app->existingFiles, std::vector<std::string>{fw::toUtf8(target)});
  ASSERT_TRUE(pressItem("Overwrite files?", {"Cancel"}));

  // Preferring loose files reopens the texture from the loose file, which
  // is then the source that Save keeps.
  ASSERT_TRUE(pressItem("controls", {"game", "Prefer loose files (live work)"}));
  for (int i = 0; i < 10 && app->sourceWidth != 32; ++i) frame();  // the reload is deferred
  ASSERT_EQ(app->sourceWidth, 32);
  const std::string bytes = readText(loose);
  ASSERT_TRUE(pressSave());
  EXPECT_TRUE(openPopups().empty());
  const std::string path = fw::toUtf8(target);
  EXPECT_EQ(resultTexts(*app), std::vector<std::string>{"Failed: " + path + ": " +
                                                        refusal(target, "the open source image")});
  EXPECT_TRUE(readText(loose) == bytes);
}

TEST_F(SavePathsTest, AnExtrasFolderThatCannotBeCreatedFailsItsFilesWithTheReason) {
  startInWorkArt();
  app->settings.exportSettings.extras = true;
  // The exports folder is a link to a drive that is gone: nothing is there
  // yet, and no folder can be made at its name.
  fs::create_directory_symlink(tree.root() / "unplugged" / "exports", exportsFolder());
  ASSERT_TRUE(pressSave());

  const std::string reason =
      "the folder " + fw::toUtf8(exportsFolder()) + " could not be created: File exists";
  ASSERT_EQ(resultTexts(*app),
            (std::vector<std::string>{
                "Written: " + fw::toUtf8(artFolder / "rock_N.png"),
                "Failed: " + fw::toUtf8(exportsFolder() / "rock_S.png") + ": " + reason,
                "Failed: " + fw::toUtf8(exportsFolder() / "rock_D.png") + ": " + reason}));
  EXPECT_EQ(app->exportResults[1].kind, kMessageError);
  EXPECT_EQ(app->exportResults[2].kind, kMessageError);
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

// An empty file where a map goes, as a write killed before it filled the
// file leaves, is no map: the panel says it is empty where it says the file
// exists, the overwrite question names it as empty, and Save without
// overwriting fails that map instead of skipping it as one.
TEST_F(SavePathsTest, AnEmptyFileWhereAMapGoesIsNoMap) {
  startInWorkArt();
  const fs::path normal = artFolder / "rock_N.png";
  std::ofstream(normal, std::ios::binary).close();
  app->planDirty = true;
  frame();
  EXPECT_TRUE(shown("! rock_N.png already exists in " + fw::toUtf8(artFolder) +
                    " as an empty file (left by an interrupted write?)."))
      << frameText;

  ASSERT_TRUE(pressSave());
  frame();
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Overwrite files?"});
  EXPECT_EQ(app->existingFiles,
            std::vector<std::string>{fw::toUtf8(normal) + " (an empty file: no map)"});
  ASSERT_TRUE(pressItem("Overwrite files?", {"Cancel"}));
  // Written without overwriting, as when the file appears after Save asked.
  app->doExportSave(false);
  EXPECT_EQ(resultTexts(*app),
            std::vector<std::string>{"Failed: " + fw::toUtf8(normal) +
                                     ": an empty file of this name is in the way (left by an "
                                     "interrupted write?)"});
  EXPECT_EQ(fs::file_size(normal), 0u);

  ASSERT_TRUE(pressSave());
  frame();
  ASSERT_TRUE(pressItem("Overwrite files?", {"Overwrite"}));
  EXPECT_EQ(resultTexts(*app), std::vector<std::string>{"Written: " + fw::toUtf8(normal)});
  EXPECT_EQ(fw::loadImage(normal).width, 64);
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

TEST_F(SavePathsTest, NoToReplacingAPresetSaysNothingWasSaved) {
  start();
  const fs::path typed = programFolder / "presets" / "look";  // ".json" is appended
  const fs::path file = programFolder / "presets" / "look.json";
  dialogAnswers.push_back(typed);
  ASSERT_TRUE(pressItem("controls", {"presets", "Save preset..."}));
  ASSERT_EQ(app->statusMessage, "Preset saved: " + fw::toUtf8(file));
  const std::string saved = readText(file);

  app->useMaskAlpha = !app->useMaskAlpha;
  dialogAnswers.push_back(typed);
  yesNoAnswer = false;
  ASSERT_TRUE(pressItem("controls", {"presets", "Save preset..."}));
  EXPECT_EQ(yesNoQuestions.size(), 1u);
  const std::string status =
      "Preset not saved: " + fw::toUtf8(file) + " already exists and was not replaced";
  EXPECT_EQ(app->statusMessage, status);
  EXPECT_EQ(readText(file), saved);
  frame();
  EXPECT_TRUE(shown("No update yet.  |  " + status)) << frameText;
}

}  // namespace
