// Models, trucks and the 3D view in process: opening by name and from loose
// files, the failures that keep what was open, trucks with missing parts,
// the live texture pushes and what the 3D canvas shows.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "app/panels/model_info.h"
#include "app/panels/view_3d.h"
#include "game/engine_texture.h"
#include "tests/app/app_test_fixture.h"
#include "tests/game/bin_test_support.h"
#include "tests/game/texture_fixtures.h"
#include "tests/game/truck_test_support.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::solidPng;
using apptest::squaresModel;
using bintest::BinWriter;

// Wraps fytest::bytesOf so that plain text can serve as file content, such as a BIN that is not a
// model or an empty truck file.
fytest::Bytes textBytes(const std::string& text) {
  return fytest::bytesOf(text);
}

// The square at index i of squaresModel, as pixels of the render target.
struct Pixel {
  // Column of the render target, counted from the left edge.
  int x;
  // Row of the render target, counted down from the top edge, because squareCentre flips the
  // projected y.
  int y;
};
// Projects the point (x, 1, 0) through the view-projection the preview uses, built from the
// camera, the target size and the renderer's bounds, then maps the result to pixels. The bounds
// and size must be those of the last drawn frame, so call it only after the preview has been read.
Pixel squareCentre(const App& app, int index, int squares) {
  const fw::RenderTarget& target = app.previewTarget;
  const Mat4f m = previewViewProjection(app.camera, target.colour.width, target.colour.height,
                                        app.previewRenderer->boundsMin(),
                                        app.previewRenderer->boundsMax(), false);
  // The squares sit two units apart around the origin. With squares = 3, index 0, 1 and 2 give x =
  // -2, 0 and 2.
  const float x = static_cast<float>(-squares + 2 * index + 1);
  const float p[4] = {x, 1.0f, 0.0f, 1.0f};
  float clip[4] = {0, 0, 0, 0};
  for (int r = 0; r < 4; ++r) {
    // The matrix is read column by column: m[4 * c + r] is row r of column c, so clip = m * p.
    for (int c = 0; c < 4; ++c) clip[r] += m[4 * c + r] * p[c];
  }
  // Perspective divide to normalised device coordinates, each in -1..1.
  const float nx = clip[0] / clip[3];
  const float ny = clip[1] / clip[3];
  // For x, -1..1 maps to 0..width. For y, 1 maps to row 0, because device y points up and image
  // rows run down. For example, nx = 0 on a 400-wide target gives column 200, and ny = 1 gives row
  // 0.
  return {static_cast<int>((nx + 1.0f) / 2.0f * target.colour.width),
          static_cast<int>((1.0f - ny) / 2.0f * target.colour.height)};
}

// Which of red, green and blue is clearly the largest; -1 when none is.
int dominantChannel(const fw::Image& image, Pixel p) {
  // Channels 0, 1 and 2 are red, green and blue at the given pixel.
  const int r = image.texel(p.x, p.y, 0);
  const int g = image.texel(p.x, p.y, 1);
  const int b = image.texel(p.x, p.y, 2);
  // A channel wins only if it beats each of the other two by more than 40. So (230, 30, 30) gives
  // 0, while a greyish (100, 110, 130) gives -1, because 130 is not above 110 + 40.
  if (r > g + 40 && r > b + 40) return 0;
  if (g > r + 40 && g > b + 40) return 1;
  if (b > r + 40 && b > g + 40) return 2;
  return -1;
}

// Fixture for models, trucks and the 3D view. Each test starts its App with start() and sets up
// folders through the tree of the base fixture.
class ModelsTest : public AppTest {
 protected:
  // A game folder with one POD holding `files`, and an empty Work folder.
  Settings gameAndWorkWith(const std::vector<fytest::PodFile>& files) {
    // gameWith builds the game folder; only the Work folder is added here.
    Settings settings = gameWith(files);
    settings.workFolder = tree.makeFolder("Work");
    return settings;
  }

  // The newest message, or "(none)". Used as failure output so that a failed assertion shows why
  // an open went wrong.
  std::string lastMessage() const {
    return app->messages.empty() ? "(none)" : app->messages.back().text;
  }

  // What a regeneration leaves for the 3D view, with the edited texture
  // turned red, and the frame that pushes it.
  void pushRedLiveEdit() {
    // A solid red source replaces whatever was open, standing in for a freshly generated texture.
    app->sourceImage = fytest::solidImage(8, 8, {230, 30, 30});
    // The cached engine view is dropped and the preview textures are marked dirty, so the single
    // frame that follows pushes the red image to the 3D view.
    app->engineViewCache.reset();
    app->previewTexturesDirty = true;
    frame();
  }

  // A green crate.png as the edited source, shown in the 3D view.
  void showWithGreenLiveCrate() {
    // The file is named crate so that it becomes the edited texture for every slot of the crate
    // texture. Its green is what the tests look for.
    app->openTextureFile(writePng("crate.png", fytest::solidImage(8, 8, {30, 230, 30})));
    show3d();
  }

  // The frames that show the 3D view with its scene built and drawn.
  void show3d() {
    // Three frames, because building the scene and drawing it into the canvas take more than one.
    app->view3d = true;
    frames(3);
  }
};

// A red crate texture inside the POD. Most models here name CRATE.PNG, and its red is what
// dominantChannel reports as 0.
const fytest::PodFile kRedCrate{"ART\\CRATE.PNG", solidPng({230, 30, 30})};

// The same model is in the POD and in the Work folder. The Work copy opens, and modelShadowed
// names the archive it hides.
TEST_F(ModelsTest, AModelByNameComesFromTheWorkFolderOverThePod) {
  Settings settings =
      gameAndWorkWith({{"MODELS\\BOX.BIN", squaresModel({"CRATE.PNG"})}, kRedCrate});
  // A differently cased path still matches BOX.BIN, so the lookup in the Work folder ignores
  // letter case.
  tree.write("Work/Models/box.bin", squaresModel({"CRATE.PNG"}));
  start(settings);
  app->openModel("BOX.BIN", false);
  ASSERT_TRUE(app->model) << lastMessage();
  EXPECT_EQ(app->modelName, "BOX.BIN");
  EXPECT_EQ(app->modelSource, "work");
  EXPECT_EQ(app->modelShadowed, std::optional<std::string>("system\\art.pod"));
  ASSERT_EQ(app->textureSlots.size(), 1u);
  const TextureSlot& slot = app->textureSlots[0];
  EXPECT_EQ(slot.texture.displayName, "ART\\CRATE.PNG");
  // After opening, the slot keeps only the size; the pixels live in its preview target.
  EXPECT_TRUE(slot.texture.image.pixels.empty());  // the preview holds the pixels
  EXPECT_EQ(slot.width, 8);
  EXPECT_EQ(slot.preview.colour.width, 8);
  EXPECT_TRUE(app->view3d);
  EXPECT_FALSE(app->terrainMode || app->truckMode);
  // Opening only requests the reframe and the scene rebuild; the next preview sync acts on them.
  EXPECT_TRUE(app->reframeRequested && app->sceneDirty);
  EXPECT_TRUE(app->modelMissing.empty());
  const std::vector<std::string> lines = fyapp::info3dLines(*app);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("Model BOX.BIN (work)  ", 0), 0u) << lines[0];
}

// No game folder at all: the model and its texture both come from the Work folder, in upper-case
// subfolders.
TEST_F(ModelsTest, AModelOnlyInTheWorkFolderOpensWithoutAGame) {
  tree.write("Work/MODELS/ONLY.BIN", squaresModel({"CRATE.PNG"}));
  tree.write("Work/ART/CRATE.PNG", solidPng({230, 30, 30}));
  Settings settings;
  settings.workFolder = tree.root() / "Work";
  start(settings);
  app->openModel("ONLY.BIN", false);
  ASSERT_TRUE(app->model) << lastMessage();
  EXPECT_EQ(app->modelSource, "work");
  // With no POD mounted there is nothing for the Work copy to shadow.
  EXPECT_FALSE(app->modelShadowed);
  EXPECT_EQ(app->textureSlots[0].texture.source, "work");
}

// ROCK.PNG is a face texture and also the middle frame of a cycle, spelled rock.png. The spelling
// differs only in case, so it shares the face's slot. FIRE1.PNG, the first frame, gets its own
// slot, and only FIRE2 is left as a cycle-frame entry.
TEST_F(ModelsTest, AFaceTextureThatIsAlsoACycleFrameGetsOneSlotAndNoFrameEntry) {
  BinWriter w = bintest::model();
  w.vertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  w.texture("ROCK.PNG").texturedFacet(14, std::vector<std::int32_t>{0, 1, 2});
  w.textureList({"FIRE1.PNG", "rock.png", "FIRE2.PNG"});
  w.texturedFacet(14, std::vector<std::int32_t>{0, 1, 2}).end();
  Settings settings = gameAndWorkWith({{"MODELS\\ROCK.BIN", w.bytes()}});
  start(settings);
  app->openModel("ROCK.BIN", false);
  ASSERT_TRUE(app->model) << lastMessage();
  std::vector<std::string> slots;
  for (const TextureSlot& slot : app->textureSlots) slots.push_back(slot.name);
  // Slot order follows first appearance: the face texture, then the first frame of the cycle.
  EXPECT_EQ(slots, (std::vector<std::string>{"ROCK.PNG", "FIRE1.PNG"}));
  ASSERT_EQ(app->modelCycleFrames.size(), 1u);
  EXPECT_EQ(app->modelCycleFrames.begin()->first, "FIRE2");
}

// Each failure leaves exactly one error, and the BOX.BIN opened before stays open with its single
// slot.
TEST_F(ModelsTest, AModelThatFailsToOpenKeepsThePreviousOne) {
  Settings settings = gameAndWorkWith({{"MODELS\\BOX.BIN", squaresModel({"CRATE.PNG"})},
                                       {"MODELS\\SPARE.BIN", squaresModel({"CRATE.PNG"})},
                                       kRedCrate});
  // A file with text in place of a model, so the bin parser rejects it.
  const fs::path broken = tree.write("Loose/BAD.BIN", textBytes("not a model"));
  start(settings);
  app->openModel("BOX.BIN", false);
  ASSERT_TRUE(app->model) << lastMessage();

  struct Case {
    std::function<void()> open;
    std::string messageStart;
  };
  // A path that is never written, so opening it fails before any parsing.
  const fs::path gone = tree.root() / "Loose" / "GONE.BIN";
  const Case cases[] = {
      {[&] { app->openModelFile(broken, false); }, "Could not open model BAD.BIN: bin model: "},
      {[&] { app->openModelFile(gone, false); },
       "Could not open " + fw::toUtf8(gone) + ": cannot open the file"},
      // The archive vanished after it was mounted: its read fails.
      {[&] {
         // The archive is removed after it was mounted at start. The name still resolves, but
         // reading it fails with a POD error.
         fs::remove(tree.root() / "Game" / "System" / "ART.POD");
         app->openModel("SPARE.BIN", false);
       },
       "Could not open model SPARE.BIN: POD "},
  };
  for (const Case& c : cases) {
    // Cleared per case, so the size check counts only this case's message.
    app->messages.clear();
    c.open();
    ASSERT_EQ(app->messages.size(), 1u) << c.messageStart;
    EXPECT_EQ(app->messages[0].kind, kMessageError);
    EXPECT_EQ(app->messages[0].text.rfind(c.messageStart, 0), 0u) << app->messages[0].text;
    EXPECT_EQ(app->modelName, "BOX.BIN");
    EXPECT_TRUE(app->model);
    EXPECT_EQ(app->textureSlots.size(), 1u);
  }
}

// A name that resolves nowhere does not keep the old model, unlike a failed open: the model is
// closed and the notice says so.
TEST_F(ModelsTest, AModelNoLongerFoundIsClosed) {
  Settings settings =
      gameAndWorkWith({{"MODELS\\BOX.BIN", squaresModel({"CRATE.PNG"})}, kRedCrate});
  start(settings);
  app->openModel("BOX.BIN", false);
  ASSERT_TRUE(app->model);
  app->openModel("NONE.BIN", false);
  EXPECT_EQ(lastMessage(),
            "Model NONE.BIN was not found in the game or Work folder; it was closed.");
  EXPECT_FALSE(app->model);
  EXPECT_TRUE(app->modelName.empty());
}

// A loose model under a folder with no PODs opens with a notice. The notice lists where its
// textures were looked for: the game folder or "(no game folder)", plus the Work folder when one
// is set.
TEST_F(ModelsTest, ALooseModelBesideNoGameNamesItsFolderInTheNotice) {
  const fs::path file = tree.write("Props/Models/TREE.BIN", squaresModel({"BARK.PNG"}));
  const std::string props = fw::toUtf8(tree.root() / "Props");
  const Settings withGame = gameAndWorkWith({});
  const std::string game = fw::toUtf8(withGame.gameDir);
  const std::string work = fw::toUtf8(withGame.workFolder);
  Settings workOnly;
  workOnly.workFolder = withGame.workFolder;
  // The Work folder is one of the folders the textures come from.
  const struct {
    Settings settings;
    std::string resolvedFrom;
  } cases[] = {
      {Settings{}, "(no game folder)"},
      {workOnly, "(no game folder) and the Work folder " + work},
      {withGame, game + " and the Work folder " + work},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolvedFrom);
    // Each case starts its own App and ends it with stop(), so no case sees another's mounts or
    // messages.
    start(c.settings);
    app->messages.clear();
    app->openModelFile(file, false);
    ASSERT_TRUE(app->model) << lastMessage();
    EXPECT_EQ(app->modelSource, "loose");
    EXPECT_EQ(app->modelFilePath, file);
    ASSERT_EQ(app->messages.size(), 1u);
    const AppMessage& notice = app->messages.back();
    EXPECT_EQ(notice.kind, kMessageNotice);
    EXPECT_EQ(notice.text, "textures resolved from " + c.resolvedFrom + "; " + props +
                               " is not a game folder (no PODs)");
    EXPECT_EQ(notice.path, tree.root() / "Props");
    // The texture is missing: one entry, without a model name.
    ASSERT_EQ(app->modelMissing.size(), 1u);
    EXPECT_EQ(app->modelMissing[0].texture, "BARK.PNG");
    stop();
  }
}

// The yaw and the 2D view are changed before the reload to prove the reload keeps both.
TEST_F(ModelsTest, ALocatedTextureReloadsTheModelWithTheCameraKept) {
  const fs::path file = tree.write("Props/Models/TREE.BIN", squaresModel({"BARK.PNG"}));
  const fs::path bark = tree.write("Found/bark.png", solidPng({30, 230, 30}));
  start();
  app->openModelFile(file, false);
  ASSERT_EQ(app->modelMissing.size(), 1u);
  app->messages.clear();
  app->view3d = false;  // the user went back to 2D; the reload keeps that
  app->camera.yaw = 77.0f;

  std::string status;
  // The located entries come from an empty first argument and the found file. setLocated then
  // hands them to the App, which reloads on a later frame.
  std::optional<fy::LocatedEntries> located =
      fyapp::locateMissingTexture({}, app->modelMissing[0].texture, bark, status);
  ASSERT_TRUE(located);
  app->setLocated(std::move(*located));
  frames(2);  // the "Reloading..." overlay, then the reload
  EXPECT_TRUE(app->messages.empty()) << lastMessage();
  EXPECT_TRUE(app->modelMissing.empty());
  ASSERT_EQ(app->textureSlots.size(), 1u);
  EXPECT_EQ(app->textureSlots[0].texture.source, "located");
  EXPECT_EQ(app->modelFilePath, file);
  EXPECT_FALSE(app->view3d);
  EXPECT_EQ(app->camera.yaw, 77.0f);
}

// pod.ini and ART.POD beside MODELS make Other a game folder, so opening the loose model mounts it
// and its crate resolves from the POD.
TEST_F(ModelsTest, ALooseModelInsideAGameFolderMountsThatGame) {
  tree.write("Other/pod.ini", fytest::podIni(1, {"art.pod"}));
  tree.write("Other/ART.POD", fytest::makePod({kRedCrate}));
  const fs::path file = tree.write("Other/MODELS/BOX.BIN", squaresModel({"CRATE.PNG"}));
  start();
  app->openModelFile(file, false);
  ASSERT_TRUE(app->gameData) << lastMessage();
  EXPECT_EQ(app->gameData->root, tree.root() / "Other");
  ASSERT_TRUE(app->model) << lastMessage();
  EXPECT_EQ(app->textureSlots[0].texture.displayName, "ART\\CRATE.PNG");
}

// A version-1 truck: body, axle and four parts on one wheel model.
fytest::Bytes versionOneTruck() {
  // Only the version line, the body and the wheel are set; the rest of the truck text is the
  // TruckText default. The test below shows this yields two axles and four wheel parts.
  trucktest::TruckText text;
  text.versionLine = "TRUCK";
  text.body = "rigbody";
  text.wheel = "wheel.bin";
  return textBytes(text.text());
}

// A Work folder that is a copy of the game, PODs and all: the reload after
// the Work folder changes reopens the loose model from it, and never mounts
// it in place of the game.
TEST_F(ModelsTest, AReloadNeverChangesTheGameFolder) {
  // game: whether a game is mounted and a truck is open before the reload. cleared: whether the
  // Work folder is emptied rather than moved.
  struct Case {
    bool game;
    bool cleared;
  };
  // All four combinations of the two flags.
  for (const Case c :
       {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.game ? "game mounted, " : "no game, ") +
                 (c.cleared ? "Work folder cleared" : "Work folder changed"));
    Settings settings = gameAndWorkWith({{"TRUCK\\RIG.TRK", versionOneTruck()},
                                         {"MODELS\\RIGBODY.BIN", squaresModel({"CRATE.PNG"})},
                                         kRedCrate});
    const fs::path game = settings.gameDir;
    if (!c.game) settings.gameDir.clear();
    const fs::path copy = tree.root() / "Copy";
    tree.write("Copy/pod.ini", fytest::podIni(1, {"art.pod"}));
    // The copy's crate is blue, unlike the game's red. With a game mounted, the slot source must
    // still be the game's POD after the reload.
    tree.write("Copy/ART.POD", fytest::makePod({{"ART\\CRATE.PNG", solidPng({30, 30, 230})}}));
    const fs::path file = tree.write("Copy/MODELS/BOX.BIN", squaresModel({"CRATE.PNG"}));
    settings.workFolder = copy;
    start(settings);
    if (c.game) {
      app->openTruck("RIG.TRK", false);
      ASSERT_TRUE(app->truckOpen) << lastMessage();
    }
    app->openModelFile(file, false);
    ASSERT_TRUE(app->model) << lastMessage();
    ASSERT_EQ(app->gameData.has_value(), c.game);
    app->messages.clear();

    // An empty path clears the Work folder; otherwise the Work folder moves to a new empty folder.
    // Either change triggers the reload.
    app->setWorkFolder(c.cleared ? fs::path() : tree.makeFolder("Other"));
    frames(2);  // the "Reloading..." overlay, then the reload
    EXPECT_TRUE(app->messages.empty()) << lastMessage();
    EXPECT_EQ(app->gameData.has_value(), c.game);
    if (app->gameData) {
      EXPECT_EQ(app->gameData->root, game);
    }
    // The game folder saved in the settings file is also unchanged, and stays empty when no game
    // was set.
    EXPECT_EQ(readSettingsFile(settingsFile()).gameDir, c.game ? game : fs::path());
    ASSERT_TRUE(app->model);
    EXPECT_EQ(app->modelFilePath, file);
    EXPECT_EQ(app->truckOpen, c.game);
    if (c.game) {
      EXPECT_EQ(app->truckName, "RIG.TRK");
      EXPECT_EQ(app->textureSlots.at(0).texture.source, "system\\art.pod");
    }
    stop();
    // Removes the settings file this case wrote before the next case starts.
    fs::remove(settingsFile());
  }
}

// The wheel model is named by four parts but exists nowhere, so it gives a single note and no
// parts.
TEST_F(ModelsTest, AMissingWheelSharedByFourPartsGivesOneNote) {
  Settings settings = gameAndWorkWith({{"TRUCK\\RIG.TRK", versionOneTruck()},
                                       {"MODELS\\RIGBODY.BIN", squaresModel({"CRATE.PNG"})},
                                       {"MODELS\\AXLE.BIN", squaresModel({"crate.png", "ROD.PNG"})},
                                       kRedCrate});
  start(settings);
  app->openTruck("RIG.TRK", false);
  ASSERT_TRUE(app->truckOpen) << lastMessage();
  EXPECT_EQ(app->truckNotes, std::vector<std::string>{"wheel.bin: missing (found in no POD and "
                                                      "no loose MODELS folder)"});
  // The two axles and the body; no wheel.
  ASSERT_EQ(app->truckParts.size(), 3u);
  for (const OpenTruckPart& part : app->truckParts) EXPECT_NE(part.modelName, "wheel.bin");
  // The body part comes last in truckParts.
  EXPECT_TRUE(app->truckParts.back().body);
  // Two spellings of one texture share a slot.
  EXPECT_EQ(app->truckTextures.size(), 2u);
  EXPECT_EQ(app->truckTextures.count("CRATE.PNG"), 1u);
  // Version 1 has no axle bars, so no suspension textures to miss.
  EXPECT_TRUE(app->shockSlot.name.empty());
  ASSERT_EQ(app->truckMissing.size(), 1u);
  EXPECT_EQ(app->truckMissing[0].texture, "ROD.PNG");
  EXPECT_TRUE(app->truckMode && app->view3d && app->reframeRequested);
  EXPECT_EQ(app->truckVersion, 1);
}

// How many pixels of the image are clearly of the channel's colour.
int pixelsOf(const fw::Image& image, int channel) {
  int count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) count += dominantChannel(image, {x, y}) == channel;
  }
  return count;
}

// The game's crate is blue here. The green live crate must replace it on the body and both axles,
// and a later red push must replace the green everywhere.
TEST_F(ModelsTest, TheTruckIsDrawnWithTheLiveTextureOnEveryPartThatUsesIt) {
  Settings settings = gameAndWorkWith({{"TRUCK\\RIG.TRK", versionOneTruck()},
                                       {"MODELS\\RIGBODY.BIN", squaresModel({"CRATE.PNG"})},
                                       {"MODELS\\AXLE.BIN", squaresModel({"crate.png"})},
                                       {"ART\\CRATE.PNG", solidPng({30, 30, 230})}});
  start(settings);
  app->openTruck("RIG.TRK", false);
  showWithGreenLiveCrate();
  ASSERT_TRUE(app->messages.empty()) << lastMessage();
  ASSERT_TRUE(app->truckStatus.empty()) << app->truckStatus;
  fw::Image shown = readPreview();
  EXPECT_GT(pixelsOf(shown, 1), 0);
  // Not a single blue pixel: every part that uses the crate shows the live texture.
  EXPECT_EQ(pixelsOf(shown, 2), 0);  // the game's blue is replaced everywhere

  pushRedLiveEdit();
  ASSERT_TRUE(app->messages.empty()) << lastMessage();
  shown = readPreview();
  EXPECT_GT(pixelsOf(shown, 0), 0);
  EXPECT_EQ(pixelsOf(shown, 1), 0);
}

// An empty truck file fails to parse. The error names the file twice, once as the open and once
// from the parser, and the open truck keeps its parts.
TEST_F(ModelsTest, ATruckThatDoesNotParseKeepsTheOpenOne) {
  Settings settings = gameAndWorkWith({{"TRUCK\\RIG.TRK", versionOneTruck()},
                                       {"TRUCK\\BAD.TRK", textBytes("")},
                                       {"MODELS\\RIGBODY.BIN", squaresModel({"CRATE.PNG"})},
                                       kRedCrate});
  start(settings);
  app->openTruck("RIG.TRK", false);
  ASSERT_TRUE(app->truckOpen) << lastMessage();
  app->messages.clear();
  app->openTruck("BAD.TRK", false);
  EXPECT_EQ(lastMessage().rfind("Could not open truck BAD.TRK: BAD.TRK: ", 0), 0u) << lastMessage();
  EXPECT_EQ(app->truckName, "RIG.TRK");
  EXPECT_FALSE(app->truckParts.empty());
}

// Reads the whole window, not the preview target, to check that the canvas image lands inside the
// canvas window.
TEST_F(ModelsTest, TheCanvasShowsTheModelWhereTheClearColourWouldBe) {
  Settings settings =
      gameAndWorkWith({{"MODELS\\BOX.BIN", squaresModel({"CRATE.PNG"})}, kRedCrate});
  start(settings);
  app->openModel("BOX.BIN", false);
  show3d();
  ASSERT_TRUE(app->messages.empty()) << lastMessage();
  ASSERT_TRUE(app->view3d);

  ImGuiWindow* canvas = shownWindow("large3d");
  ASSERT_NE(canvas, nullptr);
  // The target has the canvas's size in framebuffer pixels (scale 1 here).
  const ImRect inner = canvas->ContentRegionRect;
  // One pixel of slack for the rounding of the canvas size.
  EXPECT_NEAR(app->previewTarget.colour.width, inner.GetWidth(), 1.0f);
  EXPECT_NEAR(app->previewTarget.colour.height, inner.GetHeight(), 1.0f);

  const fw::Image pixels = readFrame();
  const Pixel centre{static_cast<int>(inner.GetCenter().x), static_cast<int>(inner.GetCenter().y)};
  // Three pixels inside the corner, clear of the window border.
  const Pixel corner{static_cast<int>(inner.Min.x) + 3, static_cast<int>(inner.Min.y) + 3};
  EXPECT_EQ(dominantChannel(pixels, centre), 0);   // the red crate
  EXPECT_EQ(dominantChannel(pixels, corner), -1);  // the grey-blue clear colour
  // Red differs between centre and corner, so the centre is not the clear colour by chance.
  EXPECT_NE(pixels.texel(centre.x, centre.y, 0), pixels.texel(corner.x, corner.y, 0));
}

// Three squares: the crate, a blue OTHER.PNG, and crate.tga. The TGA has the same stem as the
// crate, so it also takes the live texture, as the checks on index 2 show.
TEST_F(ModelsTest, AnEditUpdatesEverySlotThatUsesTheEditedTexture) {
  Settings settings =
      gameAndWorkWith({{"MODELS\\BOX.BIN", squaresModel({"CRATE.PNG", "OTHER.PNG", "crate.tga"})},
                       kRedCrate,
                       {"ART\\OTHER.PNG", solidPng({30, 30, 230})}});
  start(settings);
  app->openModel("BOX.BIN", false);
  showWithGreenLiveCrate();
  ASSERT_TRUE(app->messages.empty()) << lastMessage();
  fw::Image shown = readPreview();
  EXPECT_EQ(dominantChannel(shown, squareCentre(*app, 0, 3)), 1);  // the live green
  EXPECT_EQ(dominantChannel(shown, squareCentre(*app, 1, 3)), 2);  // the game's blue
  EXPECT_EQ(dominantChannel(shown, squareCentre(*app, 2, 3)), 1);

  // An edit that only changes the maps: the live texture goes to the slots
  // of the edited texture without rebuilding the scene.
  ASSERT_FALSE(app->sceneDirty);
  pushRedLiveEdit();
  ASSERT_TRUE(app->messages.empty()) << lastMessage();
  shown = readPreview();
  EXPECT_EQ(dominantChannel(shown, squareCentre(*app, 0, 3)), 0);
  EXPECT_EQ(dominantChannel(shown, squareCentre(*app, 1, 3)), 2);
  EXPECT_EQ(dominantChannel(shown, squareCentre(*app, 2, 3)), 0);
}

// The slot is filled by hand, so no model is needed. The second argument picks the tail: with true
// the text speaks of diffuse only.
TEST_F(ModelsTest, TheSlotOfTheEditedTextureCarriesTheReplacementMark) {
  start();
  TextureSlot slot;
  slot.name = "rock.raw";
  slot.texture.displayName = "ART\\ROCK.RAW";
  slot.texture.source = "system\\art.pod";
  slot.texture.stem = "ROCK";
  slot.texture.sizeClass = 64;
  slot.width = slot.height = 64;
  const std::string plain = "rock.raw -> ART\\ROCK.RAW (system\\art.pod) 64\xC2\xB2, class 64";
  EXPECT_EQ(app->describeTextureSlot(slot, false), plain + "; no _N / _AO");
  EXPECT_EQ(app->describeTextureSlot(slot, true), plain + "; diffuse only (strips have no _N)");

  // A 512x256 live source whose key equals the slot's stem marks the slot as replaced. The note
  // compares that size with the slot's size class of 64.
  app->sourceImage = fytest::solidImage(512, 256, {1, 2, 3});
  app->sourceWidth = 512;
  app->sourceHeight = 256;
  app->currentTextureKey = "ROCK";
  const std::string note = fy::engineSizeNote("ART\\ROCK.RAW", 64, 512, 256);
  // The sizes differ from the class, so a note must exist for the check below to mean anything.
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(app->describeTextureSlot(slot, false),
            plain + "; no _N / _AO  [REPLACED by your live edit; " + note + "]");
}

// Dropping one slot leaves two textures named and one slot, so setModel fails during the sync.
TEST_F(ModelsTest, ASceneThatCannotBeBuiltDropsTheModelAndDoesNotReframe) {
  Settings settings =
      gameAndWorkWith({{"MODELS\\BOX.BIN", squaresModel({"CRATE.PNG", "OTHER.PNG"})}, kRedCrate});
  start(settings);
  app->openModel("BOX.BIN", false);
  ASSERT_TRUE(app->model && app->reframeRequested) << lastMessage();
  app->textureSlots.pop_back();  // one texture fewer than the model names
  const float distance = app->camera.distance;
  app->syncPreview();
  EXPECT_EQ(lastMessage().rfind("3D preview: PreviewRenderer::setModel: ", 0), 0u) << lastMessage();
  EXPECT_FALSE(app->model);
  EXPECT_TRUE(app->modelName.empty() && app->textureSlots.empty());
  // The failed build leaves the reframe request pending and the camera untouched. The next model
  // that builds then reframes.
  EXPECT_TRUE(app->reframeRequested);
  EXPECT_EQ(app->camera.distance, distance);

  app->openModel("BOX.BIN", false);
  app->syncPreview();
  // A successful sync consumes the request and moves the camera to fit the model.
  EXPECT_FALSE(app->reframeRequested);
  EXPECT_NE(app->camera.distance, distance);
}

// With the default normal strength the line says so. Once changed, it shows the value beside the
// game default of 2.20.
TEST_F(ModelsTest, TheStrengthLineComparesWithTheGameDefault) {
  start();
  EXPECT_EQ(fyapp::info3dLines(*app).back(), "strength 2.20 (default)");
  app->lighting.normalStrength = 1.5f;
  EXPECT_EQ(fyapp::info3dLines(*app).back(), "strength 1.50 (changed; default default 2.20)");
}

// The hint is drawn 12 pixels in from the top-left of the canvas content. More than 20 near-white
// pixels, over 200 in each channel, inside the text's box show that it was rendered.
TEST_F(ModelsTest, TheHintIsDrawnOnTheEmptyCanvas) {
  start();
  show3d();
  ASSERT_TRUE(app->messages.empty()) << lastMessage();
  ASSERT_TRUE(app->view3d);
  ImGuiWindow* canvas = shownWindow("large3d");
  ASSERT_NE(canvas, nullptr);
  const fw::Image pixels = readFrame();
  const ImVec2 text = ImGui::CalcTextSize(fyapp::preview3dHint(*app).c_str());
  const int left = static_cast<int>(canvas->ContentRegionRect.Min.x) + 12;
  const int top = static_cast<int>(canvas->ContentRegionRect.Min.y) + 12;
  int light = 0;
  // The scan covers the box the hint text would occupy at that corner.
  for (int y = top; y < top + static_cast<int>(text.y); ++y) {
    for (int x = left; x < left + static_cast<int>(text.x); ++x) {
      light +=
          pixels.texel(x, y, 0) > 200 && pixels.texel(x, y, 1) > 200 && pixels.texel(x, y, 2) > 200;
    }
  }
  EXPECT_GT(light, 20);
}

// The hint depends on the mode: model, then truck, then terrain. Terrain gives an empty hint once
// a source texture is open, because the tiled texture fills the canvas.
TEST_F(ModelsTest, TheHintFollowsTheModeAndWhatIsOpen) {
  start();
  EXPECT_EQ(fyapp::preview3dHint(*app),
            "Use Open .bin... or Terrain, or choose the game folder or a Work folder to pick a "
            "model.");
  app->truckMode = true;
  EXPECT_EQ(fyapp::preview3dHint(*app),
            "Choose the game folder or a Work folder, then pick a truck.");
  app->truckMode = false;
  app->terrainMode = true;
  EXPECT_EQ(fyapp::preview3dHint(*app),
            "Terrain: open a source texture to see it tiled (plain white shown).");
  app->sourceImage = fytest::solidImage(4, 4, {1, 2, 3});
  EXPECT_EQ(fyapp::preview3dHint(*app), "");
}

}  // namespace
