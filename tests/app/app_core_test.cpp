// The App's construction, its checks of the saved folders, the game and
// Work folders, opening textures and masks, regeneration and the view
// textures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/gl_functions.h"
#include "core/image_files.h"
#include "tests/app/app_test_fixture.h"
#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using apptest::kindsAndTexts;
using apptest::rampImage;

// A game folder with one POD, an Art folder spelled "ART" and a texture.
fs::path writeGame(const fytest::TempTree& tree, const std::string& name) {
  // The ini names the POD in lower case while the file is STARTUP.POD; the mount tests below
  // expect its TREE.BIN to show up in the model list.
  tree.write(name + "/POD.INI", fytest::podIni(1, {"startup.pod"}));
  tree.write(name + "/STARTUP.POD",
             fytest::makePod({{"MODELS\\TREE.BIN", fytest::bytesOf("tree")}}));
  // The Art folder is spelled "ART" and holds ROCK.PNG and ROCK_N.PNG, yet the mount test expects
  // only ROCK.PNG in the game texture list, so the "_N" file stays out of it.
  fw::savePng(tree.makeFolder(name + "/ART") / "ROCK.PNG", rampImage(8, 8));
  tree.write(name + "/ART/ROCK_N.PNG", "generated");
  return tree.root() / name;
}

// None of the three saved folders is ever created, so start() reports each one; the leading digit
// of each expected text comes from kindsAndTexts, and the settings file read back afterwards must
// hold all three cleared.
TEST_F(AppTest, VanishedSavedFoldersAreReportedClearedAndSaved) {
  Settings settings;
  settings.workFolder = tree.root() / "gone-work";
  settings.gameDir = tree.root() / "gone-game";
  settings.textureFolder = tree.root() / "gone-textures";
  start(settings);
  const std::string root = fw::toUtf8(tree.root());
  EXPECT_EQ(kindsAndTexts(app->messages),
            (std::vector<std::string>{
                "1 The saved Work folder " + root + "/gone-work no longer exists; it was cleared.",
                "0 The saved game folder " + root + "/gone-game no longer exists; choose it again.",
                "1 The saved texture folder " + root +
                    "/gone-textures no longer exists; the texture list shows no folder again."}));
  const Settings saved = readSettingsFile(settingsFile());
  EXPECT_TRUE(saved.workFolder.empty());
  EXPECT_TRUE(saved.gameDir.empty());
  EXPECT_TRUE(saved.textureFolder.empty());
}

// An existing but empty folder passes the existence check yet mounts no POD, so it is refused with
// a single message, no game data is kept and the saved gameDir is cleared.
TEST_F(AppTest, SavedFolderWithoutPodsIsRefusedAndCleared) {
  Settings settings;
  settings.gameDir = tree.makeFolder("not-a-game");
  start(settings);
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text,
            fw::toUtf8(settings.gameDir) +
                " is not a Hexrally Rampage game folder: no PODs were mounted (looked at pod.ini "
                "and the default PODs)");
  EXPECT_FALSE(app->gameData);
  EXPECT_TRUE(readSettingsFile(settingsFile()).gameDir.empty());
}

// With a well-formed game folder start() reports nothing, and the lookup layers must compare equal
// to both the mounted game data's layers and workGameData's layers.
TEST_F(AppTest, SavedGameFolderIsMountedWithItsArtFolderAndTextureList) {
  Settings settings;
  settings.gameDir = writeGame(tree, "Game");
  start(settings);
  EXPECT_TRUE(app->messages.empty());
  ASSERT_TRUE(app->gameData);
  EXPECT_EQ(app->gameArtPath, settings.gameDir / "ART");
  EXPECT_EQ(app->gameTextureList, std::vector<std::string>{"ROCK.PNG"});
  EXPECT_EQ(app->modelList, std::vector<std::string>{"TREE.BIN"});
  EXPECT_EQ(app->lookupLayers, app->gameData->layers);
  EXPECT_EQ(app->lookupLayers, app->workGameData.layers);
}

// The table pairs source 0 with a game folder, 1 with a Work/Art folder and 2 with a texture
// folder; e.g. {2,true,false,false,0}: 2 is saved but no texture folder is set, a game exists, so
// start() settles on 0.
TEST_F(AppTest, TextureSourceFallsBackToAListThatCanBeShown) {
  struct Case {
    int saved;
    bool game;
    bool workArt;
    bool textureFolder;
    int expected;
  };
  const Case cases[] = {
      {0, false, false, true, 2},  {0, false, true, false, 1}, {0, false, false, false, 2},
      {1, false, false, false, 2}, {1, true, false, false, 0}, {2, true, false, false, 0},
      {2, false, true, false, 1},  {0, true, false, false, 0}, {1, false, true, false, 1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index);
    // Each case builds in its own subfolder of the shared tree, so folders made for an earlier
    // case cannot satisfy a later one.
    const std::string name = "case" + std::to_string(index++);
    Settings settings;
    settings.textureSource = c.saved;
    if (c.game) settings.gameDir = writeGame(tree, name + "/Game");
    // The Work folder exists in every case and only its Art subfolder varies, so the choice of
    // source 1 rests on Art alone.
    settings.workFolder = tree.makeFolder(name + "/Work");
    if (c.workArt) tree.makeFolder(name + "/Work/Art");
    if (c.textureFolder) settings.textureFolder = tree.makeFolder(name + "/Textures");
    start(settings);
    EXPECT_EQ(app->settings.textureSource, c.expected);
    // stop() ends this App before the next case starts a fresh one with new settings.
    stop();
  }
}

TEST_F(AppTest, MissingStartImageIsAnErrorMessage) {
  // The '%s' in the file name checks that the path reaches the message unchanged rather than being
  // read as a format.
  const fs::path missing = tree.root() / "100%s done.png";
  start(Settings{}, missing);
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].kind, kMessageError);
  // rfind(prefix, 0) == 0 is a starts-with test; the loader's own reason after the colon is not
  // pinned.
  EXPECT_EQ(app->messages[0].text.rfind("Could not load " + fw::toUtf8(missing) + ": ", 0), 0u);
  // The popup shows the '%' as it is.
  frames(2);
  // Two frames are run before the open popups are listed.
  EXPECT_EQ(openPopups(), std::vector<std::string>{"Error"});
}

TEST_F(AppTest, OpeningATextureRegeneratesAndUploadsEveryMap) {
  // The key is the file name upper-cased without its extension: "Rock.png" becomes "ROCK".
  start(Settings{}, writePng("Rock.png", rampImage(64, 32)));
  EXPECT_TRUE(app->messages.empty());
  EXPECT_EQ(app->sourceName, "Rock.png");
  EXPECT_EQ(app->currentTextureKey, "ROCK");
  EXPECT_EQ(app->sourceWidth, 64);
  EXPECT_EQ(app->sourceHeight, 32);
  EXPECT_EQ(app->sourceGeneration, 1);
  EXPECT_FALSE(app->sourceIsRaw);
  EXPECT_TRUE(app->hasUpdate);
  EXPECT_TRUE(app->previewTexturesDirty);
  // Every view tab must hold a live GL texture of the source size, 64x32 here.
  for (int tab = 0; tab < kViewTabCount; ++tab) {
    SCOPED_TRACE(tab);
    EXPECT_NE(app->viewTextures[tab].id, 0u);
    EXPECT_EQ(app->viewTextures[tab].width, 64);
    EXPECT_EQ(app->viewTextures[tab].height, 32);
  }
  // Only the fixed parts of the status line are checked; the numbers between them are not pinned.
  const std::string status = app->statusText();
  EXPECT_EQ(status.rfind("Update ", 0), 0u) << status;
  EXPECT_NE(status.find("(mask "), std::string::npos) << status;
  EXPECT_NE(status.find(", normal "), std::string::npos) << status;
  EXPECT_NE(status.find("  |  Upload "), std::string::npos) << status;
}

TEST_F(AppTest, StatusLineBeforeAnyUpdate) {
  start();
  // Before any update the status line is fixed text, and a status message is appended after a "  |
  // " separator.
  EXPECT_EQ(app->statusText(), "No update yet.");
  app->statusMessage = "Preset loaded";
  EXPECT_EQ(app->statusText(), "No update yet.  |  Preset loaded");
}

TEST_F(AppTest, ANewTextureOfAnotherSizeClearsTheMaskWithANotice) {
  start();
  fw::Image mask(256, 256, 1);
  // With no texture open the 256x256 mask is taken as it is; the size check happens when the
  // 512x512 texture arrives, which clears the mask with a notice.
  app->openMask(writePng("mask.png", mask));
  EXPECT_TRUE(app->messages.empty());  // no source yet: no size check
  EXPECT_EQ(app->maskName, "mask.png");
  app->openTextureFile(writePng("big.png", rampImage(512, 512)));
  EXPECT_EQ(
      kindsAndTexts(app->messages),
      std::vector<std::string>{"1 UV mask cleared: it was 256x256, the new texture is 512x512"});
  EXPECT_TRUE(app->maskName.empty());
  EXPECT_FALSE(app->pipeline.mask());
}

TEST_F(AppTest, AMaskOfAnotherSizeIsRefused) {
  start(Settings{}, writePng("rock.png", rampImage(256, 256)));
  // With a 256x256 texture open, a 512x256 mask is refused and the pipeline keeps no mask; a
  // missing file then gives a load error instead.
  app->openMask(writePng("wide.png", fw::Image(512, 256, 1)));
  EXPECT_EQ(kindsAndTexts(app->messages),
            std::vector<std::string>{"0 UV mask is 512x256 but the texture is 256x256; the mask "
                                     "was not applied."});
  EXPECT_FALSE(app->pipeline.mask());
  app->messages.clear();
  app->openMask(tree.root() / "none.png");
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text.rfind(
                "Could not load mask " + fw::toUtf8(tree.root()) + "/none.png: ", 0),
            0u);
}

TEST_F(AppTest, RawExtensionIsTheLastOneOnly) {
  start();
  // "ROCK.RAW.png" ends in .png, so it is read as a PNG file and not as raw.
  const fs::path notRaw = writePng("ROCK.RAW.png", rampImage(8, 8));
  app->openTextureFile(notRaw);
  EXPECT_FALSE(app->sourceIsRaw);
  // Opening a file sets textureFilePath and leaves gameTextureName empty; the game-texture test
  // below shows the reverse.
  EXPECT_EQ(app->textureFilePath, notRaw);
  EXPECT_TRUE(app->gameTextureName.empty());
}

TEST_F(AppTest, GameTextureReplacesTheFileSource) {
  Settings settings;
  settings.gameDir = writeGame(tree, "Game");
  start(settings, writePng("file.png", rampImage(8, 8)));
  // A game texture is asked for by its list name and stored with the "ART\\" prefix, and it
  // replaces the file source by clearing textureFilePath.
  app->openGameTexture("ROCK.PNG");
  EXPECT_TRUE(app->messages.empty());
  EXPECT_EQ(app->gameTextureName, "ART\\ROCK.PNG");
  EXPECT_TRUE(app->textureFilePath.empty());
  EXPECT_EQ(app->currentTextureKey, "ROCK");
  // A failed game load reports an error and leaves the previously opened game texture in place.
  app->openGameTexture("NONE.PNG");
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].text.rfind("Could not load NONE.PNG from the game: ", 0), 0u);
  EXPECT_EQ(app->gameTextureName, "ART\\ROCK.PNG");
}

// One channel of every pixel, in pixel order.
std::vector<uint8_t> channelOf(const fw::Image& image, int channel) {
  // Starting at the channel index and stepping by the channel count takes one byte per pixel: for
  // 3 channels and channel 1 this reads indices 1, 4, 7 and so on.
  std::vector<uint8_t> bytes;
  for (std::size_t i = channel; i < image.pixels.size(); i += image.channels) {
    bytes.push_back(image.pixels[i]);
  }
  return bytes;
}

// The alpha bytes of a view texture as the GPU holds them, read through a
// framebuffer in the order they were uploaded.
std::vector<uint8_t> uploadedAlphas(const ViewTexture& slot) {
  namespace gl = fw::gl;
  // The readback buffer is RGBA whatever the slot's source had, so 3-channel uploads can be
  // checked for alpha 255.
  fw::Image image(slot.width, slot.height, 4);
  GLuint framebuffer = 0;
  gl::glGenFramebuffers(1, &framebuffer);
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // Attaching the slot's texture to a temporary read framebuffer is what lets glReadPixels return
  // its pixels.
  gl::glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slot.id, 0);
  // Pack alignment is set to 1 for the read and put back to 4, the GL default, right after.
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glReadPixels(0, 0, slot.width, slot.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl::glDeleteFramebuffers(1, &framebuffer);
  // Only channel 3, the alpha, is returned.
  return channelOf(image, 3);
}

TEST_F(AppTest, OpaqueDisplayAndThreeChannelMapsUploadOpaque) {
  // 16x16 gives 256 bytes of 255, the alpha every pixel must carry when uploaded opaque.
  const std::vector<uint8_t> opaque(16 * 16, 255);
  // The source tab shows the 3-channel source: uploaded with alpha 255.
  start(Settings{}, writePng("rock.png", rampImage(16, 16)));
  ASSERT_EQ(app->pipeline.output(fw::PipelineNode::Filled).channels, 3);
  EXPECT_EQ(uploadedAlphas(app->viewTextures[0]), opaque);

  // A 4-channel source is uploaded with its own alpha...
  fw::Image seeThrough = fw::toRgba(rampImage(16, 16));
  // The alpha of pixel n is n, so i = 3 gives 0 and i = 1023 gives 255: the 256 pixels get each
  // alpha value once.
  for (std::size_t i = 3; i < seeThrough.pixels.size(); i += 4) {
    seeThrough.pixels[i] = static_cast<uint8_t>(i / 4);
  }
  app->openTextureFile(writePng("glass.png", seeThrough));
  ASSERT_EQ(app->pipeline.output(fw::PipelineNode::Filled).channels, 4);
  EXPECT_EQ(uploadedAlphas(app->viewTextures[0]), channelOf(seeThrough, 3));

  // ...and with alpha 255 while the display is opaque.
  app->opaqueDisplay = true;
  // refreshAllViews makes uploadViews upload every tab although the pipeline did not change, and
  // uploadViews clears the flag afterwards.
  app->refreshAllViews = true;
  app->uploadViews();
  EXPECT_FALSE(app->refreshAllViews);
  EXPECT_EQ(uploadedAlphas(app->viewTextures[0]), opaque);
}

TEST_F(AppTest, ANewSizeInTheShownTabRequestsAFit) {
  start(Settings{}, writePng("a.png", rampImage(16, 16)));
  // Clearing the flag left by the first open shows which later open sets it: the same 16x16 size
  // does not, 32x16 does.
  app->fitRequested = false;
  app->openTextureFile(writePng("b.png", rampImage(16, 16)));
  EXPECT_FALSE(app->fitRequested);
  app->openTextureFile(writePng("c.png", rampImage(32, 16)));
  EXPECT_TRUE(app->fitRequested);
}

TEST_F(AppTest, WorkFolderChangeMakesNewLayersAndReloadsBehindTheOverlay) {
  start();
  // The layers are compared before and after, so the Work folder change must produce different
  // layers, not leave the old ones.
  const auto before = app->lookupLayers;
  const fs::path work = tree.makeFolder("Work");
  tree.makeFolder("Work/art");
  app->setWorkFolder(work);
  EXPECT_NE(app->lookupLayers, before);
  EXPECT_EQ(app->lookupLayers->workFolder, work);
  EXPECT_EQ(app->workArtPath, work / "art");
  // The reload is deferred: setWorkFolder saves the folder and shows the overlay text at once, and
  // after two frames the pending action has run and both are cleared.
  EXPECT_EQ(app->pendingMessage, "Reloading...");
  EXPECT_EQ(readSettingsFile(settingsFile()).workFolder, work);
  frames(2);
  EXPECT_TRUE(app->pendingMessage.empty());
  EXPECT_FALSE(app->pendingAction);
}

TEST_F(AppTest, MountingASecondGameFolderClosesTheModelAndTruck) {
  Settings settings;
  settings.gameDir = writeGame(tree, "Game");
  start(settings);
  // A model, an open truck and a missing-texture entry are set by hand so the remount can be seen
  // to clear each of them.
  app->model.emplace();
  app->modelName = "TREE.BIN";
  app->truckOpen = true;
  app->modelMissing.push_back({"X.PNG", ""});
  ASSERT_TRUE(app->setGameFolder(writeGame(tree, "Game2")));
  EXPECT_FALSE(app->model);
  EXPECT_FALSE(app->truckOpen);
  EXPECT_TRUE(app->modelMissing.empty());
  EXPECT_EQ(app->settings.gameDir, tree.root() / "Game2");
  // A refused folder keeps the mounted one.
  EXPECT_FALSE(app->setGameFolder(tree.makeFolder("Empty")));
  EXPECT_EQ(app->gameData->root, tree.root() / "Game2");
}

TEST(AppHelpers, JoinStrings) {
  EXPECT_EQ(fyapp::joinStrings({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(fyapp::joinStrings({"a"}, ", "), "a");
  // Empty items are skipped, so no separator is left before "b".
  EXPECT_EQ(fyapp::joinStrings({"", "b"}, ", "), "b");
  EXPECT_EQ(fyapp::joinStrings({}, ", "), "");
}

TEST(AppHelpers, ContainsNoCase) {
  EXPECT_TRUE(fyapp::containsNoCase("Mud_Truck", "TRUCK"));
  EXPECT_FALSE(fyapp::containsNoCase("ab", "abc"));
  // An empty needle matches any text, even empty text, while a needle longer than the text never
  // does.
  EXPECT_TRUE(fyapp::containsNoCase("", ""));
  EXPECT_TRUE(fyapp::containsNoCase("anything", ""));
  EXPECT_FALSE(fyapp::containsNoCase("rock", "ROCKS"));
}

TEST(AppHelpers, LowerPathKey) {
  // The path is lower-cased and normalized: "." and ".." are folded away and the trailing slash
  // dropped.
  EXPECT_EQ(fyapp::lowerPathKey("/Games/X/./Art/"), "/games/x/art");
  EXPECT_EQ(fyapp::lowerPathKey("/A/b/../C"), "/a/c");
}

TEST(AppHelpers, MentionsUvAtlasIsCaseSensitive) {
  EXPECT_TRUE(fyapp::mentionsUvAtlas("looks like a UV atlas"));
  EXPECT_FALSE(fyapp::mentionsUvAtlas("looks like a uv atlas"));
}

TEST(AppHelpers, ParameterBlocksWithNanAreNeverEqual) {
  fw::PipelineParams a;
  // NaN compares unequal to itself, so a copy of a block holding NaN is not equal to its source.
  a.gutter.options.minEnclosedFraction = std::nan("");
  const fw::PipelineParams b = a;
  EXPECT_FALSE(a == b);
}

}  // namespace

namespace {

TEST_F(AppTest, AMapLargerThanTheGpuTakesIsReportedNotUploaded) {
  start();
  GLint limit = 0;
  // A source one pixel wider than GL_MAX_TEXTURE_SIZE must produce a message naming that limit and
  // leave slot 0 without a texture.
  fw::gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  fw::Image wide(limit + 1, 1, 3);
  std::fill(wide.pixels.begin(), wide.pixels.end(), 200);
  app->setSource(std::move(wide), "wide.png", "WIDE", false, {});
  bool reported = false;
  // The limit message may sit among other messages, so any message containing it counts.
  for (const AppMessage& m : app->messages) {
    reported |= m.text.find("larger than this GPU's texture limit of " + std::to_string(limit)) !=
                std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(app->viewTextures[0].id, 0u);
}

}  // namespace

namespace {

// Forgets every slot's stored size, so a later upload shows by its size.
void forgetSizes(App& app) {
  // A zero size marks a slot as not uploaded; a nonzero size afterwards shows which slots
  // regenerate touched.
  for (ViewTexture& slot : app.viewTextures) slot.width = slot.height = 0;
}

TEST_F(AppTest, OnlyChangedRowsAreUploadedAndABandChangeRefreshesTheExpandedMask) {
  start(Settings{}, writePng("rock.png", rampImage(32, 32)));
  // After this upload viewEdgeBand records the band the expanded view was built with, 1 before any
  // edit.
  app->expandGutterView = true;
  app->refreshAllViews = true;
  app->uploadViews();
  EXPECT_EQ(app->viewEdgeBand, 1);

  forgetSizes(*app);
  app->editedParams.gutter.edgeBand = 3;
  app->pipeline.setParams(app->editedParams);
  app->regenerate();
  const std::vector<int32_t> recomputed = app->pipeline.recomputed();
  EXPECT_EQ(app->viewEdgeBand, 3);
  for (int row = 0; row < kViewTabCount; ++row) {
    SCOPED_TRACE(row);
    const int32_t node = static_cast<int32_t>(kViewTabs[row].node);
    // Row 6 must refresh in any case because the band change alters the expanded view; any other
    // row only when its node is among the recomputed ones.
    const bool expected =
        row == 6 || std::find(recomputed.begin(), recomputed.end(), node) != recomputed.end();
    EXPECT_EQ(app->viewTextures[row].width != 0, expected);
  }

  // A specular edit refreshes no 3D preview texture unless the mask changed.
  app->previewTexturesDirty = false;
  forgetSizes(*app);
  app->editedParams.specular.strength += 0.5;
  app->pipeline.setParams(app->editedParams);
  app->regenerate();
  const std::vector<int32_t> specular = app->pipeline.recomputed();
  // previewTexturesDirty must follow exactly whether node 7 was recomputed by the specular edit,
  // while slot 3 must have been uploaded either way.
  const bool maskChanged = std::find(specular.begin(), specular.end(), 7) != specular.end();
  EXPECT_EQ(app->previewTexturesDirty, maskChanged);
  EXPECT_NE(app->viewTextures[3].width, 0);
}

}  // namespace
