// The controls panel, the presets row and the export panel, driven through
// App::frame: widgets are clicked where the frame draws them, dialogs answer
// from the fixture's queue, and every file lands under a temporary folder.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <fstream>
#include <set>

#include "core/image_files.h"
#include "core/preset.h"
#include "tests/app/app_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::rampImage;
using apptest::resultTexts;
using fytest::readText;

// Writes raw bytes, used to plant non-image content where the export writes or checks files.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Direct children only, not recursive, so a folder can be compared exactly with a plan's file set.
std::set<fs::path> filesIn(const fs::path& folder) {
  std::set<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    files.insert(entry.path());
  return files;
}

bool hasFileIssue(const PlannedFile& file, ExportIssueCode code) {
  for (const ExportIssue& issue : file.issues) {
    if (issue.code == code) return true;
  }
  return false;
}

// Adds helpers for the controls column on top of apptest::AppTest; artFolder is set only by
// startInWorkFolder.
class ControlsTest : public apptest::AppTest {
 protected:
  // Every text the root window draws in one frame, scrolled out of sight or
  // not.
  std::string drawnTexts() {
    // frameText is read after the frame that readFrameTexts prepared.
    readFrameTexts();
    frame();
    return frameText;
  }

  // The panel's warning that a planned file exists.
  std::string existsWarning(const PlannedFile& file) const {
    // Must match the panel's text character for character, e.g. "! rock_N.png already exists in
    // <folder>.".
    return "! " + fw::toUtf8(file.path.filename()) + " already exists in " +
           fw::toUtf8(file.path.parent_path()) + ".";
  }

  // Ctrl+click on a slider of the controls column (its text field opens),
  // then the characters and Enter.
  bool typeInto(std::initializer_list<apptest::IdPart> path, const std::string& text) {
    ImRect rect;
    // scrollToItem brings the slider into view and gives its rectangle; a Ctrl+click at its centre
    // opens the text field.
    if (!scrollToItem("controls", path, rect)) return false;
    const float x = rect.GetCenter().x;
    const float y = rect.GetCenter().y;
    // The fixture's mouse hook is kept and wrapped, so each injected key state is applied on top
    // of the simulated mouse every frame.
    const std::function<void()> mouseHook = app->services.inputHook;
    const auto withKeys = [this, mouseHook](bool ctrl, std::string chars, bool enter) {
      app->services.inputHook = [mouseHook, ctrl, chars, enter] {
        mouseHook();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[GLFW_KEY_ENTER] = enter;
        if (!chars.empty()) io.AddInputCharactersUTF8(chars.c_str());
      };
    };
    // Ctrl held for the click, then the characters, then Enter pressed for one frame and released
    // for the next.
    withKeys(true, "", false);
    clickAt(x, y);
    withKeys(false, text, false);
    frame();
    withKeys(false, "", true);
    frame();
    withKeys(false, "", false);
    frame();
    // Restores the plain mouse hook so later frames send no keys.
    app->services.inputHook = mouseHook;
    return true;
  }

  // Starts with a Work folder whose Art folder the texture list shows, and
  // rock.png open.
  void startInWorkFolder() {
    Settings settings;
    // textureSource 1 lists the work folder's Art folder, which then becomes the export folder.
    settings.workFolder = tree.makeFolder("work");
    artFolder = tree.makeFolder("work/Art");
    settings.textureSource = 1;
    start(settings, writePng("rock.png", rampImage(64, 64)));
    frame();
  }

  // Saves the normal map, puts other bytes in its place and presses Save
  // again, which asks before overwriting it. The normal map's path.
  fs::path saveTwiceOverAnOldFile() {
    startInWorkFolder();
    // By default only the normal map is planned, hence a single result.
    EXPECT_TRUE(pressItem("controls", {"export", "Save"}));
    EXPECT_EQ(app->exportResults.size(), 1u);
    const fs::path normal = app->exportResults.at(0).path;
    // Other bytes at the normal map's path make it an existing file that the second Save must ask
    // about.
    writeText(normal, "old");
    frames(2);
    EXPECT_TRUE(pressItem("controls", {"export", "Save"}));
    // The frame after the press opens the "Overwrite files?" popup that callers check or press.
    frame();
    return normal;
  }

  fs::path artFolder;
};

TEST_F(ControlsTest, SaveIntoTheWorkArtFolderWritesExactlyThePlannedFilesAndReloads) {
  startInWorkFolder();
  // With AO on, two files are planned: the normal map and the AO map.
  app->settings.exportSettings.ao = true;
  ASSERT_EQ(app->exportFolder(), artFolder);
  ASSERT_TRUE(pressItem("controls", {"export", "Save"}));

  std::set<fs::path> planned;
  // Collected into a set so the comparison with the folder ignores order.
  for (const PlannedFile& file : app->confirmPlan.files) planned.insert(file.path);
  EXPECT_EQ(planned.size(), 2u);
  // Exactly the planned files, with nothing extra written to the Art folder.
  EXPECT_EQ(filesIn(artFolder), planned);
  ASSERT_EQ(app->exportResults.size(), 2u);
  for (const AppMessage& line : app->exportResults) {
    EXPECT_EQ(line.kind, kMessageNotice) << line.text;
    EXPECT_EQ(line.text, "Written: " + fw::toUtf8(line.path));
    // 64 is the source image's width, so every written map keeps the source size.
    EXPECT_EQ(fw::loadImage(line.path).width, 64);
  }
  // Writing into the listed folder starts a reload, which has cleared after two frames.
  EXPECT_EQ(app->pendingMessage, "Reloading...");
  frames(2);
  EXPECT_TRUE(app->pendingMessage.empty());
  EXPECT_TRUE(openPopups().empty());

  // The files exist now: the plan says so, but while their result lines
  // stand the panel does not warn about files it just wrote.
  ASSERT_EQ(app->exportPlan.files.size(), 2u);
  std::string drawn = drawnTexts();
  ASSERT_NE(drawn.find("Written: "), std::string::npos) << "[" << drawn << "]";
  for (const PlannedFile& file : app->exportPlan.files) {
    // The plan marks each file TargetExists, yet no warning text is drawn for it.
    EXPECT_TRUE(hasFileIssue(file, ExportIssueCode::TargetExists)) << fw::toUtf8(file.path);
    EXPECT_EQ(drawn.find(existsWarning(file)), std::string::npos) << drawn;
  }
  // A new source clears the result lines: the warnings are back.
  const fs::path source = app->textureFilePath;
  // Reopening the same file counts as a new source and clears the result lines.
  app->openTextureFile(source);
  frame();
  drawn = drawnTexts();
  for (const PlannedFile& file : app->exportPlan.files) {
    EXPECT_NE(drawn.find(existsWarning(file)), std::string::npos) << drawn;
  }
}

TEST_F(ControlsTest, OnlyTheFilesJustWrittenLoseTheirExistsWarning) {
  startInWorkFolder();
  app->settings.exportSettings.ao = true;
  ASSERT_TRUE(pressItem("controls", {"export", "Save"}));
  ASSERT_EQ(app->exportResults.size(), 2u);
  // The planned files written again after another program removed the
  // normal map and put its own AO map there: only the normal map is written.
  const fs::path normal = artFolder / "rock_N.png";
  const fs::path ao = artFolder / "rock_AO.png";
  fs::remove(normal);
  writeText(ao, "someone else's");
  // With false, the existing AO file is skipped rather than overwritten, as the result lines show.
  app->doExportSave(false);
  ASSERT_EQ(resultTexts(*app),
            (std::vector<std::string>{"Written: " + fw::toUtf8(normal),
                                      "Skipped (already exists): " + fw::toUtf8(ao)}));
  frames(2);
  ASSERT_EQ(app->exportPlan.files.size(), 2u);
  const std::string drawn = drawnTexts();
  // files[0], the normal map just written, loses its warning; files[1], the skipped AO file, keeps
  // it.
  EXPECT_EQ(drawn.find(existsWarning(app->exportPlan.files[0])), std::string::npos) << drawn;
  EXPECT_NE(drawn.find(existsWarning(app->exportPlan.files[1])), std::string::npos) << drawn;
}

TEST_F(ControlsTest, APlanThatChangesBeforeOverwriteWritesNothing) {
  const fs::path normal = saveTwiceOverAnOldFile();
  // existingFiles names the one file the popup asks about.
  ASSERT_EQ(openPopups(), std::vector<std::string>{"Overwrite files?"});
  EXPECT_EQ(app->existingFiles, std::vector<std::string>{fw::toUtf8(normal)});
  // Turning AO on changes the plan after the question was asked, so Overwrite refuses.
  app->settings.exportSettings.ao = true;  // a map switch: part of the plan
  ASSERT_TRUE(pressItem("Overwrite files?", {"Overwrite"}));

  EXPECT_EQ(resultTexts(*app), std::vector<std::string>{"The export changed; press Save again."});
  EXPECT_EQ(readText(normal), "old");
  // No AO file appears either; the folder still holds only the old normal map.
  EXPECT_EQ(filesIn(artFolder), std::set<fs::path>{normal});
}

TEST_F(ControlsTest, OverwriteAfterASliderChangeStillWrites) {
  const fs::path normal = saveTwiceOverAnOldFile();
  // Slider values are not plan inputs, so the asked-about plan still matches and the overwrite
  // goes ahead.
  app->editedParams.normal.strength = 1.0;  // parameters are not part of the plan
  ASSERT_TRUE(pressItem("Overwrite files?", {"Overwrite"}));
  EXPECT_EQ(resultTexts(*app), std::vector<std::string>{"Written: " + fw::toUtf8(normal)});
  EXPECT_EQ(fw::loadImage(normal).width, 64);
}

TEST_F(ControlsTest, CancellingTheOverwriteKeepsTheFileAndAddsTheCancelLine) {
  const fs::path normal = saveTwiceOverAnOldFile();
  ASSERT_TRUE(pressItem("Overwrite files?", {"Cancel"}));
  const std::vector<std::string> texts = resultTexts(*app);
  // The cancel line is appended after the earlier result line.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "Save cancelled; nothing was written.");
  EXPECT_EQ(readText(normal), "old");
}

TEST_F(ControlsTest, AFolderPickedInTheDialogBecomesTheExportFolderForThatList) {
  startInWorkFolder();
  const fs::path chosen = tree.makeFolder("mine");
  // Dialog answers are consumed in order; this one answers the folder picker.
  dialogAnswers.push_back(chosen);
  ASSERT_TRUE(pressItem("controls", {"export", "Change...##folder"}));
  EXPECT_EQ(dialogTitles.back(), "Export folder");
  EXPECT_EQ(app->exportFolder(), chosen);
  // The chosen folder reaches the export request as well as the displayed folder.
  EXPECT_EQ(app->makeExportRequest().folder, chosen);

  // Another list: the next frame drops the choice.
  app->settings.textureFolder = tree.makeFolder("textures");
  // Source 2 is the texture folder list; switching lists clears exportFolderOverride on the next
  // frame.
  app->settings.textureSource = 2;
  frame();
  EXPECT_TRUE(app->exportFolderOverride.empty());
  EXPECT_EQ(app->exportFolder(), app->settings.textureFolder);
}

// Plan-wide issues, whereas hasFileIssue checks a single file's issues.
bool hasIssue(const ExportPlan& plan, ExportIssueCode code) {
  for (const ExportIssue& issue : plan.issues) {
    if (issue.code == code) return true;
  }
  return false;
}

TEST_F(ControlsTest, TheOwnAoSizeIssueGoesWithTheClearButton) {
  startInWorkFolder();
  app->settings.exportSettings.ao = true;
  // A 32 x 32 AO file for a 64 x 64 source raises the BakedAoSize issue.
  dialogAnswers.push_back(writePng("baked.png", rampImage(32, 32)));
  ASSERT_TRUE(pressItem("controls", {"export", "Use my own AO file..."}));
  EXPECT_EQ(dialogTitles.back(), "Use my own AO file");
  frame();
  EXPECT_TRUE(hasIssue(app->exportPlan, ExportIssueCode::BakedAoSize));
  // x##bakedao is the clear button beside the chosen AO file.
  ASSERT_TRUE(pressItem("controls", {"export", "x##bakedao"}));
  frame();
  EXPECT_EQ(app->bakedAoForCurrent(), nullptr);
  EXPECT_FALSE(hasIssue(app->exportPlan, ExportIssueCode::BakedAoSize));
}

TEST_F(ControlsTest, AMapBoxIsNamedByItsFileAndSavedWithTheSettings) {
  startInWorkFolder();
  app->settings.exportSettings.format = kExportTga;
  // In TGA format the AO map is named from the stem with _AO and .tga.
  const std::string name = exportFileName(app->makeExportRequest(), kExportAo);
  EXPECT_EQ(name, "rock_AO.tga");
  // The ImGui label is the file name, two spaces and (AO), with ##1 as a hidden ID suffix.
  const std::string label = name + "  (AO)##1";
  ASSERT_TRUE(pressItem("controls", {"export", label}));
  frame();
  EXPECT_TRUE(app->settings.exportSettings.ao);
  // The toggle is also written to the settings file, not only kept in memory.
  EXPECT_TRUE(readSettingsFile(settingsFile()).exportSettings.ao);
}

TEST_F(ControlsTest, ALongExtrasFolderWrapsAndACutMapNameShowsWholeOnHover) {
  Settings settings;
  settings.exportSettings.extras = true;
  // A folder path long enough to need wrapping in the controls column.
  settings.exportSettings.extrasFolder =
      tree.root() / "maps made for the quarry levels" / "Brindlemoor exports";
  const std::string stem = "cliff_face_with_moss_and_lichen_second_pass";
  start(settings, writePng(stem + ".png", rampImage(16, 16)));
  frame();
  ImGuiWindow* controls = shownWindow("controls");
  ASSERT_NE(controls, nullptr);
  ImGui::SetScrollY(controls, 1e6f);  // to the end, where the export panel is
  frame();
  const std::string drawn = apptest::readable(drawnText("controls"));
  const std::string extras = "Extras folder: " + fw::toUtf8(settings.exportSettings.extrasFolder);
  EXPECT_NE(drawn.find(apptest::readable(extras)), std::string::npos) << drawn;

  // A map box's label cannot wrap: the panel's edge cuts it, and hovering
  // the box shows it whole.
  const std::string label = exportFileName(app->makeExportRequest(), kExportAo) + "  (AO)";
  // The whole label is absent from the drawn text because the panel's edge cuts it.
  EXPECT_EQ(drawn.find(apptest::readable(label)), std::string::npos) << drawn;
  ImRect box;
  ASSERT_TRUE(itemRect("controls", {"export", label + "##1"}, box));
  // The box's top-left corner is inside the visible area, so hovering there reaches the box.
  ASSERT_TRUE(controls->InnerClipRect.Contains(box.Min));
  // Half a frame height in from the left edge lands on the check box square.
  mouse.x = box.Min.x + ImGui::GetFrameHeight() / 2.0f;
  mouse.y = box.GetCenter().y;
  frames(2);
  // ##Tooltip_00 is ImGui's window name for the first tooltip.
  EXPECT_EQ(apptest::readable(drawnText("##Tooltip_00")), apptest::readable(label));
}

// At the program's default size the controls column is too narrow for the
// gutter's "Min enclosed fraction" label: a label the column's edge cuts
// shows whole while its slider is hovered.
TEST_F(ControlsTest, ASliderLabelCutByTheColumnShowsWholeOnHover) {
  start(Settings{}, writePng("rock.png", rampImage(16, 16)));
  frame();
  // Which labels get cut depends on this 1280 x 800 default display size.
  ASSERT_EQ(ImGui::GetIO().DisplaySize.x, 1280.0f);
  ASSERT_EQ(ImGui::GetIO().DisplaySize.y, 800.0f);
  const std::string label = "Min enclosed fraction";
  ImRect slider;
  ASSERT_TRUE(scrollToItem("controls", {"gutter", label}, slider));
  frame();
  const bool whole =
      apptest::readable(drawnText("controls")).find(apptest::readable(label)) != std::string::npos;
  mouse.x = slider.Min.x + ImGui::GetStyle().FramePadding.x;
  mouse.y = slider.GetCenter().y;
  frames(2);
  const std::string tooltip = apptest::readable(drawnText("##Tooltip_00"));
  // Passes when the column shows the label whole or the hover tooltip does, so it holds for either
  // font width.
  EXPECT_TRUE(whole || tooltip == apptest::readable(label)) << "tooltip: " << tooltip;
}

TEST_F(ControlsTest, NothingToSaveWithoutAFolder) {
  start(Settings{}, writePng("rock.png", rampImage(64, 64)));
  app->settings.textureSource = 0;  // the game's Art folder, and no game
  // Requesting a save with no folder gives a message instead of any write.
  app->requestExportSave();
  EXPECT_EQ(resultTexts(*app),
            std::vector<std::string>{
                "Nothing to save: no map is selected, or its folder is not chosen."});
}

// Source 0 of the game folder of these settings, with the AO map and the
// extras on.
Settings gameArtExport(Settings settings) {
  // Source 0 exports into the game's Art folder; extras go to the program folder's Brindlemoor
  // exports folder, as the tests below check.
  settings.textureSource = 0;
  settings.exportSettings.ao = true;
  settings.exportSettings.extras = true;
  return settings;
}

TEST_F(ControlsTest, SaveCreatesTheGamesMissingArtFolderAndWritesTheWholePlan) {
  const Settings settings = gameArtExport(gameWith({}));  // and no Art folder
  const fs::path game = settings.gameDir;
  start(settings, writePng("rock.png", rampImage(64, 64)));
  frame();
  ASSERT_EQ(app->exportFolder(), game / "Art");
  ASSERT_FALSE(fs::exists(game / "Art"));
  ASSERT_TRUE(pressItem("controls", {"export", "Save"}));

  // Four writes: the normal and AO maps in Art plus two extras.
  ASSERT_EQ(app->exportResults.size(), 4u);
  for (const AppMessage& line : app->exportResults) {
    EXPECT_EQ(line.text, "Written: " + fw::toUtf8(line.path));
  }
  EXPECT_EQ(filesIn(game / "Art"),
            (std::set<fs::path>{game / "Art" / "rock_N.png", game / "Art" / "rock_AO.png"}));
  EXPECT_EQ(filesIn(programFolder / "Brindlemoor exports").size(), 2u);
  EXPECT_EQ(app->pendingMessage, "Reloading...");
}

TEST_F(ControlsTest, SaveCreatesTheWorkArtFolderRemovedSinceItWasListed) {
  startInWorkFolder();
  // The Art folder is removed after the list was read, so Save has to recreate it.
  fs::remove_all(artFolder);
  frame();
  ASSERT_EQ(app->exportFolder(), artFolder);
  ASSERT_TRUE(pressItem("controls", {"export", "Save"}));
  EXPECT_EQ(resultTexts(*app),
            std::vector<std::string>{"Written: " + fw::toUtf8(artFolder / "rock_N.png")});
  EXPECT_EQ(filesIn(artFolder), std::set<fs::path>{artFolder / "rock_N.png"});
}

TEST_F(ControlsTest, AnArtFolderThatCannotBeCreatedFailsTheSaveBeforeAnyWrite) {
  const Settings settings = gameArtExport(gameWith({}));  // and no Art folder
  const fs::path game = settings.gameDir;
  start(settings, writePng("rock.png", rampImage(64, 64)));
  frame();
  ASSERT_EQ(app->exportFolder(), game / "Art");
  fs::remove_all(game);  // gone since it was mounted: its Art folder cannot be made
  ASSERT_TRUE(pressItem("controls", {"export", "Save"}));

  // One error line and nothing written: the folder is created before any file is written, the
  // extras included.
  ASSERT_EQ(app->exportResults.size(), 1u) << ::testing::PrintToString(resultTexts(*app));
  EXPECT_EQ(app->exportResults[0].kind, kMessageError);
  EXPECT_EQ(app->exportResults[0].text, "Export failed: the folder " + fw::toUtf8(game / "Art") +
                                            " could not be created: No such file or directory");
  // The extras folder was not created either.
  EXPECT_FALSE(fs::exists(programFolder / "Brindlemoor exports"));
  EXPECT_TRUE(app->pendingMessage.empty());
}

TEST_F(ControlsTest, APresetSavedAndLoadedRoundTripsEveryParameter) {
  start();
  fw::PipelineParams look;
  // These fractions are exact in binary, so == after the JSON round trip is a fair check.
  look.normal = {0.75, 5.5, -3, 1, true, true, true, true, 1};
  look.ao = {0.25, 0.5, 0.125, 4, true};
  look.specular = {0.375, 0.625, 0.0625, 2, false};
  look.displacement = {0.5, -7, true};
  look.hexrallyStyle = false;
  look.gutter.enabled = true;
  look.gutter.options = {40, 0.125};
  look.gutter.edgeBand = 5;
  app->editedParams = look;
  app->useMaskAlpha = true;

  // The answer has no extension; the save appends .json.
  dialogAnswers.push_back(programFolder / "presets" / "look");
  ASSERT_TRUE(pressItem("controls", {"presets", "Save preset..."}));
  const fs::path file = programFolder / "presets" / "look.json";
  EXPECT_EQ(app->statusMessage, "Preset saved: " + fw::toUtf8(file));
  // No overwrite question, because the file did not exist.
  EXPECT_TRUE(yesNoQuestions.empty());

  // Reset before loading, so the equality below proves the loaded values rather than leftovers.
  app->editedParams = fw::PipelineParams{};
  app->useMaskAlpha = false;
  dialogAnswers.push_back(file);
  ASSERT_TRUE(pressItem("controls", {"presets", "Load preset..."}));
  EXPECT_EQ(dialogTitles.back(), "Load preset");
  EXPECT_TRUE(app->editedParams == look);
  EXPECT_TRUE(app->useMaskAlpha);
  EXPECT_EQ(app->statusMessage, "Preset look.json loaded");
}

TEST_F(ControlsTest, SavingElsewhereLeavesNoPresetsFolderBehind) {
  start();
  const fs::path elsewhere = tree.makeFolder("elsewhere");
  dialogAnswers.push_back(elsewhere / "mine.json");
  app->savePresetAs();
  EXPECT_TRUE(fs::exists(elsewhere / "mine.json"));
  EXPECT_FALSE(fs::exists(programFolder / "presets"));

  // A cancelled save must not leave the presets folder behind either.
  app->savePresetAs();  // cancelled
  EXPECT_FALSE(fs::exists(programFolder / "presets"));
}

TEST_F(ControlsTest, AnUnusedPresetsFolderIsRemovedOnlyWhenEmpty) {
  start();
  // A cancelled save whose dialog put something in the folder meanwhile:
  // the folder and its file stay.
  app->services.dialogs.saveFile = [this](GLFWwindow*, const std::string&,
                                          const std::vector<fq::FileFilter>&, const fs::path&,
                                          const std::string&, std::string*) -> fq::DialogResult {
    // The dialog puts a file into presets while open, so the folder is not empty when the save is
    // cancelled.
    writeText(programFolder / "presets" / "other.json", "{}");
    // nullopt is the cancelled dialog's result.
    return std::nullopt;
  };
  app->savePresetAs();
  EXPECT_TRUE(fs::exists(programFolder / "presets" / "other.json"));
}

TEST_F(ControlsTest, AnAppendedExtensionAsksBeforeReplacingAndNoKeepsTheFile) {
  start();
  const fs::path folder = tree.makeFolder("looks");
  writeText(folder / "look.json", "kept");
  // The replace question is answered no.
  yesNoAnswer = false;
  dialogAnswers.push_back(folder / "look");
  app->savePresetAs();
  ASSERT_EQ(yesNoQuestions.size(), 1u);
  EXPECT_NE(yesNoQuestions[0].find("look.json already exists."), std::string::npos);
  EXPECT_EQ(readText(folder / "look.json"), "kept");

  dialogAnswers.push_back(folder / "look.JSON");  // no extension appended: no second prompt
  app->savePresetAs();
  EXPECT_EQ(yesNoQuestions.size(), 1u);
  // Saved under the name as typed, with no question asked.
  EXPECT_TRUE(fs::exists(folder / "look.JSON"));
}

TEST_F(ControlsTest, LoadingAPresetReportsItsRepairsOrItsFailure) {
  start();
  const fs::path partial = tree.write("partial.json", std::string_view(R"({"version": 1,
      "hexrallyStyle": true, "useMaskAlpha": false, "normal": {"strength": 7}})"));
  app->applyPresetFile(partial);
  // 7 is above the allowed maximum and is clamped to 5.0.
  EXPECT_EQ(app->editedParams.normal.strength, 5.0);
  // rfind(..., 0) == 0 is a starts-with check; the repairs are listed in order after the load
  // notice.
  EXPECT_EQ(app->statusMessage.rfind(
                "Preset partial.json loaded; normal.strength clamped to 5.0 (allowed 0.01..5.0); "
                "normal.level is missing; default used",
                0),
            0u);
  EXPECT_NE(app->statusMessage.find("; gutter is missing; defaults used"), std::string::npos);

  const fw::PipelineParams before = app->editedParams;
  // A JSON array is not a preset object, so the load fails.
  const fs::path broken = tree.write("broken.json", std::string_view("[1, 2]"));
  app->applyPresetFile(broken);
  EXPECT_EQ(app->statusMessage.rfind("Preset broken.json not loaded: bad preset ", 0), 0u);
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text.rfind("Could not load the preset " + fw::toUtf8(broken), 0), 0u);
  // A failed load leaves the parameters as they were.
  EXPECT_TRUE(app->editedParams == before);
}

TEST_F(ControlsTest, ThePresetComboListsTheFolderByStem) {
  start();
  const fs::path folder = programFolder / "presets";
  fs::create_directories(folder);
  // a.b.json is listed by its stem a.b, with only the last extension dropped; notes.txt is not
  // listed.
  fw::savePreset(folder / "a.b.json", fw::Preset{});
  writeText(folder / "notes.txt", "");
  ASSERT_TRUE(pressItem("controls", {"presets", "Presets"}));
  frame();
  ASSERT_EQ(app->presetFiles.size(), 1u);
  EXPECT_EQ(app->presetFiles[0].stem(), "a.b");
}

TEST_F(ControlsTest, TwoSourcesOfOneNameKeepTheirOwnAoFiles) {
  start();
  const fs::path ao = writePng("baked.png", rampImage(32, 32));
  fw::savePng(tree.makeFolder("one") / "rock.png", rampImage(64, 64));
  fw::savePng(tree.makeFolder("two") / "rock.png", rampImage(64, 64));
  app->openTextureFile(tree.root() / "one/rock.png");
  // Cleared so that later checks see only the messages from choosing the AO file.
  app->messages.clear();
  dialogAnswers.push_back(ao);
  app->chooseBakedAo();
  ASSERT_NE(app->bakedAoForCurrent(), nullptr);
  // The chosen AO file's size reaches the export request.
  EXPECT_EQ(app->makeExportRequest().bakedAoSize, (ExportSize{32, 32}));

  // Same file name rock.png in another folder: the AO choice does not follow the name alone.
  app->openTextureFile(tree.root() / "two/rock.png");
  EXPECT_EQ(app->sourceName, "rock.png");
  EXPECT_EQ(app->bakedAoForCurrent(), nullptr);
  app->openTextureFile(tree.root() / "one/rock.png");
  // Returning to the first source brings its AO file back.
  EXPECT_NE(app->bakedAoForCurrent(), nullptr);
}

TEST_F(ControlsTest, AnAoFileThatCannotBeLoadedKeepsTheGeneratedOne) {
  start();
  // With no source open, the choice is refused with a message.
  app->chooseBakedAo();
  EXPECT_EQ(app->messages.at(0).text, "Open a source texture first.");
  app->openTextureFile(writePng("rock.png", rampImage(64, 64)));
  const fs::path bad = tree.write("bad.png", std::string_view("not a picture"));
  dialogAnswers.push_back(bad);
  app->chooseBakedAo();
  // The message starts with the path; the reason after it comes from the image loader.
  EXPECT_EQ(app->messages.back().text.rfind("Could not load the AO file " + fw::toUtf8(bad), 0),
            0u);
  EXPECT_EQ(app->bakedAoForCurrent(), nullptr);
}

TEST_F(ControlsTest, InvertRIsLockedWhileTheStyleIsOn) {
  start();
  ASSERT_TRUE(app->editedParams.hexrallyStyle);
  // Stored ticked, as the lock shows it: a locked box that took the click
  // would untick it.
  app->editedParams.normal.invertR = true;
  // pressItem fails on the locked box, and the click changes nothing.
  EXPECT_FALSE(pressItem("controls", {"normal", "Invert R"}));
  frame();
  EXPECT_TRUE(app->editedParams.normal.invertR);
  app->editedParams.hexrallyStyle = false;
  ASSERT_TRUE(pressItem("controls", {"normal", "Invert R"}));
  EXPECT_FALSE(app->editedParams.normal.invertR);
}

TEST_F(ControlsTest, TheAmbientSliderEditsTheTerrainAmbientInTerrainMode) {
  start();
  app->terrainMode = true;
  // In terrain mode the Ambient slider writes terrainAmbient, while ambient keeps 0.5.
  ASSERT_TRUE(typeInto({"light", "Ambient (terrain)"}, "0.25"));
  EXPECT_FLOAT_EQ(app->lighting.terrainAmbient, 0.25f);
  EXPECT_FLOAT_EQ(app->lighting.ambient, 0.5f);
}

TEST_F(ControlsTest, ATypedValueIsClampedToTheSliderRange) {
  start();
  // 7 is above the slider's 5.0 maximum.
  ASSERT_TRUE(typeInto({"normal", "Strength"}, "7"));
  EXPECT_EQ(app->editedParams.normal.strength, 5.0);
}

TEST_F(ControlsTest, ANonFiniteTypedValueIsRejectedAndRegenerationStillRuns) {
  start(Settings{}, writePng("rock.png", rampImage(32, 32)));
  // Starting from zero, the expression *1e999 multiplies 0 by an overflowing value, which gives
  // NaN.
  app->editedParams.ao.strength = 0.0;
  frame();
  // The clock is advanced so the pending edit is applied on the next frame.
  advanceMs(60.0);
  frame();
  ASSERT_TRUE(typeInto({"ao", "Strength"}, "*1e999"));  // 0 times infinity
  EXPECT_EQ(app->editedParams.ao.strength, 0.0);
  advanceMs(60.0);
  frame();
  // A rejected value must not leave an edit pending, and the pipeline must match the edited
  // parameters.
  EXPECT_FALSE(app->editPending);
  EXPECT_TRUE(app->pipeline.params() == app->editedParams);
  // The field took typed values all along.
  ASSERT_TRUE(typeInto({"ao", "Strength"}, "0.5"));
  EXPECT_EQ(app->editedParams.ao.strength, 0.5);
}

TEST_F(ControlsTest, ChoosingATextureFolderShowsItsList) {
  start();
  const fs::path folder = tree.makeFolder("textures");
  fw::savePng(folder / "stone.png", rampImage(8, 8));
  dialogAnswers.push_back(folder);
  // Choosing a folder selects source 2, lists its textures and marks the settings for saving.
  app->chooseTextureFolder();
  EXPECT_EQ(dialogTitles.back(), "Texture folder");
  EXPECT_EQ(app->settings.textureFolder, folder);
  EXPECT_EQ(app->settings.textureSource, 2);
  EXPECT_EQ(app->folderTextureList, std::vector<std::string>{"stone.png"});
  EXPECT_TRUE(app->settingsDirty);
}

TEST(ExportPlanSignature, EveryPlanInputChangesItAndNoPartLeaksIntoTheNext) {
  ExportRequest base;
  base.stem = "rock.png";
  base.width = 64;
  base.height = 64;
  // The two extra arguments are plan inputs too, checked below.
  const std::string signature = fyapp::exportPlanSignature(base, 1, false);
  EXPECT_EQ(signature, fyapp::exportPlanSignature(base, 1, false));
  // Eight copies, each with exactly one input changed.
  std::vector<ExportRequest> changed(8, base);
  changed[0].ao = true;
  changed[1].format = kExportTga;
  changed[2].folder = "/a";
  changed[3].extrasFolder = "/b";
  changed[4].patterns.ao = "{stem}-ao";
  changed[5].bakedAoSize = ExportSize{32, 32};
  changed[6].clashFolders = {"/art"};
  changed[7].hexrallyStyle = false;
  for (const ExportRequest& request : changed) {
    EXPECT_NE(fyapp::exportPlanSignature(request, 1, false), signature);
  }
  EXPECT_NE(fyapp::exportPlanSignature(base, 2, false), signature);
  EXPECT_NE(fyapp::exportPlanSignature(base, 1, true), signature);

  // Parts must stay distinct across fields: "a|b" with "c" must differ from "a" with "b|c".
  ExportRequest left = base;
  ExportRequest right = base;
  left.patterns.normal = "a|b";
  left.patterns.ao = "c";
  right.patterns.normal = "a";
  right.patterns.ao = "b|c";
  EXPECT_NE(fyapp::exportPlanSignature(left, 1, false),
            fyapp::exportPlanSignature(right, 1, false));
}

TEST(CutUtf8, NeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t maxBytes;
    std::string expected;
  };
  // Each case is a text, a byte limit and the longest prefix within that limit that ends on a
  // character boundary.
  const std::vector<Case> cases = {
      {"abc", 5, "abc"},
      {"abcdef", 3, "abc"},
      {"a\xc3\xa9", 2, "a"},                            // é would be split
      {"a\xc3\xa9", 3, "a\xc3\xa9"},                    // exactly fits
      {"\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac"},  // €€
      {"\xf0\x9f\x98\x80x", 3, ""},                     // a four-byte character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fyapp::cutUtf8(c.text, c.maxBytes), c.expected) << c.text << " " << c.maxBytes;
  }
  // A long pattern of two-byte characters cut for the field still saves.
  Settings settings;
  std::string pattern;
  // 100 two-byte characters make 200 bytes; a 127-byte cut keeps 63 whole characters, 126 bytes.
  for (int i = 0; i < 100; ++i) pattern += "\xc3\xa9";
  settings.exportSettings.patterns.normal = fyapp::cutUtf8(pattern, 127);
  EXPECT_EQ(settings.exportSettings.patterns.normal.size(), 126u);
  fytest::TempTree tree;
  // The cut pattern stays valid UTF-8 and saves.
  EXPECT_TRUE(saveSettings(tree.root() / "s.json", settings));
}

TEST(SameFileCanonical, CaseAndTrailingSeparatorsDoNotMatter) {
  fytest::TempTree tree;
  const fs::path folder = tree.makeFolder("Presets");
  // The differently cased name with a trailing separator resolves to the same folder as Presets.
  EXPECT_TRUE(fyapp::sameFileCanonical(folder, tree.root() / "presets/"));
  // x does not exist, yet x/.. still resolves to the folder.
  EXPECT_TRUE(fyapp::sameFileCanonical(folder / "x" / "..", folder));
  EXPECT_FALSE(fyapp::sameFileCanonical(folder, tree.root()));
}

}  // namespace
