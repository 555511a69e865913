// The 3D view's paths, clicked where the frame draws them: the terrain and
// truck lines under the view, a version-2 truck with its suspension strips,
// the missing-textures section, the truck-only lighting options, the gutter
// warnings of the controls panel and the fall-back to 2D when drawing fails.

#include <gtest/gtest.h>
#include <imgui.h>

#include "core/gl_functions.h"
#include "core/image_files.h"
#include "tests/app/app_test_fixture.h"
#include "tests/game/texture_fixtures.h"
#include "tests/game/truck_test_support.h"

namespace {

namespace fs = std::filesystem;
using apptest::rampImage;
using apptest::solidPng;
using apptest::texturedSquares;

// Reads the drawn texts from construction on, so that shown() and frameText check each frame's
// text.
class ViewPathsTest : public apptest::AppTest {
 protected:
  ViewPathsTest() { readFrameTexts(); }

  // Presses the 3D choice in the "view" window; it is false when that choice is not drawn or
  // cannot be pressed.
  bool show3d() { return pressItem("view", {"3D"}); }
};

// Three starts: nothing open, a PNG, and a legacy RAW with its palette. The terrain line ends with
// the tail that names that kind of art, and the tail is empty when nothing is open.
TEST_F(ViewPathsTest, TheTerrainLineNamesTheKindOfArtOpen) {
  fs::path raw = tree.write("ROCK.RAW", fytest::rampRaw(4096));
  tree.write("ROCK.ACT", fytest::rampPalette(768));
  struct Case {
    fs::path source;
    std::string tail;
  };
  const Case cases[] = {{{}, ""},
                        {writePng("rock.png", rampImage(64, 64)),
                         "; ROCK is borderless art: samples 0..1 with clamp"},
                        {raw, "; ROCK is legacy RAW art: samples texels 8..248 of its frame"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    Settings settings;
    settings.hideAtlasWarning = true;  // the RAW's dark colours look like gutters
    // Each case starts a fresh app, and the app is stopped at the end of the loop so that the next
    // start begins clean.
    start(settings, c.source);
    ASSERT_TRUE(show3d());
    ASSERT_TRUE(pressItem("view", {"Terrain"}));
    frame();
    EXPECT_TRUE(app->terrainMode);
    EXPECT_TRUE(
        shown("\nTerrain: 8 x 8 tiles of 32 ft, one texture repeat per tile" + c.tail + "\n"))
        << frameText;
    stop();
  }
}

// Of the version-2 strips, shock2 is found as a loose ART PNG and axlebar2 is found nowhere. That
// makes axlebar2 the only missing texture, and it is attributed to the suspension.
TEST_F(ViewPathsTest, AVersionTwoTruckShowsItsStripsAndItsMissingSuspensionTexture) {
  trucktest::TruckText rig;  // version 2: shock2.raw and axlebar2.raw strips
  Settings settings = gameWith({{"TRUCK\\RIG.TRK", fytest::bytesOf(rig.text())},
                                {"MODELS\\RIGBODY.BIN", texturedSquares({"CRATE.PNG"})},
                                {"MODELS\\AXLE2.BIN", texturedSquares({"crate.png"})},
                                {"ART\\CRATE.PNG", solidPng({230, 30, 30})},
                                {"ART\\SHOCK2.PNG", solidPng({30, 230, 30})}});
  start(settings, writePng("rock.png", rampImage(64, 64)));
  app->openTruck("RIG.TRK", false);
  ASSERT_TRUE(app->truckOpen);
  EXPECT_EQ(app->truckVersion, 2);
  EXPECT_EQ(app->shockSlot.name, "shock2.raw");
  EXPECT_EQ(app->axleBarSlot.name, "axlebar2.raw");
  ASSERT_EQ(app->truckMissing.size(), 1u);
  EXPECT_EQ(app->truckMissing[0].texture, "axlebar2.raw");
  EXPECT_EQ(app->truckMissing[0].model, "suspension");

  frames(2);
  const std::string missing = " missing (found in no POD and no loose MODELS folder)";
  // Each expected line must appear whole, bounded by line feeds in frameText.
  const std::string lines[] = {
      "Truck Test Rig (RIG.TRK, system\\art.pod), .trk version 2",
      "Parts skipped (the rest of the truck is drawn): drvshaft.bin:" + missing +
          "; big16l.bin:" + missing + "; big16r.bin:" + missing,
      "axle2.bin (system\\art.pod)",
      "rigbody.bin (system\\art.pod); body",
      "crate.png -> ART\\CRATE.PNG (system\\art.pod) 8\xC2\xB2, class 32; no _N / _AO",
      "strip shock2.raw -> ART\\SHOCK2.PNG (system\\art.pod) 8\xC2\xB2, class 32; diffuse only "
      "(strips have no _N)",
      "strip axlebar2.raw -> not found; flags: missing: AXLEBAR2.RAW, missing: RUSTPLAT.RAW; "
      "diffuse only (strips have no _N)",
      "this truck doesn't use ROCK; the truck is shown with game textures only",
      "Reflections: the body's shiny faces reflect an environment stand-in (a sky and ground "
      "gradient), not the game's probe cube, so they are approximate"};
  for (const std::string& line : lines) {
    EXPECT_TRUE(shown("\n" + line + "\n")) << line << "\n" << frameText;
  }
  // The section of missing textures starts closed.
  EXPECT_TRUE(shown("### Missing textures (1) ###")) << frameText;
  EXPECT_FALSE(shown("axlebar2.raw  (suspension)"));
  // Pressing the section header opens it, and the entry then shows with its Locate button.
  ASSERT_TRUE(pressItem("info3d", {"###missingTextures"}));
  frame();
  EXPECT_TRUE(shown("\naxlebar2.raw  (suspension) [ Locate... ]\n")) << frameText;

  // Truck reflections start on here. One press turns them off, and the info line reports it.
  ASSERT_TRUE(pressItem("controls", {"light", "Truck reflections"}));
  frame();
  EXPECT_TRUE(shown("\nTruck reflections are off\n")) << frameText;

  // Editing the shock texture: its strip carries the mark, and the truck
  // counts as using the texture.
  dialogAnswers.push_back(writePng("shock2.png", rampImage(32, 32)));
  // dialogAnswers supplies the file the open dialog returns. The live edit replaces the shock
  // strip's texture, so the "doesn't use" line goes away.
  ASSERT_TRUE(pressItem("root", {"Open..."}));
  frame();
  EXPECT_TRUE(
      shown("\nstrip shock2.raw -> ART\\SHOCK2.PNG (system\\art.pod) 8\xC2\xB2, class 32; "
            "diffuse only (strips have no _N)  [REPLACED by your live edit"))
      << frameText;
  EXPECT_FALSE(shown("this truck doesn't use")) << frameText;
}

// BOX has all its textures, so the section is absent. TREE lacks BARK, giving a count of 1.
// Locating BARK empties the list, but the section stays at 0 so that the file can be forgotten.
// Forgetting brings the count back to 1.
TEST_F(ViewPathsTest, TheMissingTexturesSectionCountsWhatIsMissingAndForgetsLocatedFiles) {
  Settings settings = gameWith({{"MODELS\\BOX.BIN", texturedSquares({"CRATE.PNG"})},
                                {"MODELS\\TREE.BIN", texturedSquares({"BARK.PNG"})},
                                {"ART\\CRATE.PNG", solidPng({230, 30, 30})}});
  const fs::path bark = tree.write("Found/bark.png", solidPng({30, 230, 30}));
  start(settings);
  app->openModel("BOX.BIN", false);
  frames(2);
  ASSERT_TRUE(app->view3d);
  EXPECT_FALSE(shown("Missing textures")) << frameText;  // nothing missing, nothing located

  app->openModel("TREE.BIN", false);
  frame();
  EXPECT_TRUE(shown("### Missing textures (1) ###")) << frameText;
  ASSERT_TRUE(pressItem("info3d", {"###missingTextures"}));
  frame();
  EXPECT_TRUE(shown("\nBARK.PNG [ Locate... ]\n")) << frameText;
  // Forget located is not drawn yet, so the press fails.
  EXPECT_FALSE(pressItem("info3d", {"missing", "Forget located"}));  // nothing located yet

  dialogAnswers.push_back(bark);
  // Presses the Locate button under id 0 in the missing section, which answers the dialog with
  // bark.png.
  ASSERT_TRUE(pressItem("info3d", {"missing", 0, "Locate..."}));
  EXPECT_EQ(dialogTitles.back(), "Locate the texture (PNG, TGA or RAW)");
  frames(2);  // the reload behind the overlay
  EXPECT_TRUE(app->modelMissing.empty());
  frame();
  // Only located files: the section stays, so that they can be forgotten.
  EXPECT_TRUE(shown("### Missing textures (0) ###")) << frameText;
  EXPECT_TRUE(shown("\nLocated bark.png for BARK.PNG (this session only).\n")) << frameText;

  ASSERT_TRUE(pressItem("info3d", {"missing", "Forget located"}));
  frames(2);
  EXPECT_TRUE(app->lookupLayers->located.empty());
  ASSERT_EQ(app->modelMissing.size(), 1u);
  frame();
  EXPECT_TRUE(shown("### Missing textures (1) ###")) << frameText;
  EXPECT_TRUE(shown("\nForgot the located files.\n")) << frameText;
}

// A work folder makes Truck selectable. The options are absent until truck mode, and their values
// survive leaving truck mode and coming back.
TEST_F(ViewPathsTest, TheTruckOptionsShowOnlyInTruckModeAndKeepTheirValues) {
  Settings settings;
  settings.workFolder = tree.makeFolder("Work");  // trucks can be picked
  start(settings);
  frame();
  EXPECT_FALSE(shown("Truck reflections")) << frameText;
  EXPECT_FALSE(shown("Ground plane"));
  // A checkbox that is not drawn cannot be pressed, so nothing changes.
  EXPECT_FALSE(pressItem("controls", {"light", "Truck reflections"}));

  ASSERT_TRUE(show3d());
  ASSERT_TRUE(pressItem("view", {"Truck"}));
  frame();
  EXPECT_TRUE(shown("[x] Truck reflections")) << frameText;
  EXPECT_TRUE(shown("[ ] Ground plane")) << frameText;
  EXPECT_TRUE(shown("\nreflection uses an environment stand-in (approximate)\n")) << frameText;
  // Flips both options: reflections go from on to off, and the ground plane goes from off to on.
  ASSERT_TRUE(pressItem("controls", {"light", "Truck reflections"}));
  ASSERT_TRUE(pressItem("controls", {"light", "Ground plane"}));
  EXPECT_FALSE(app->truckReflections);
  EXPECT_TRUE(app->groundPlane);

  // Prop mode hides both options. Back in truck mode they show the flipped values.
  ASSERT_TRUE(pressItem("view", {"Prop"}));
  frame();
  EXPECT_FALSE(shown("Truck reflections")) << frameText;
  EXPECT_FALSE(shown("Ground plane"));
  ASSERT_TRUE(pressItem("view", {"Truck"}));
  frame();
  EXPECT_TRUE(shown("[ ] Truck reflections")) << frameText;
  EXPECT_TRUE(shown("[x] Ground plane")) << frameText;
}

TEST_F(ViewPathsTest, GutterWarningsShowOnlyWhileGutterAwareIsOn) {
  fw::Image image = rampImage(64, 64);
  // Blackens the 3 × 3 texels from 30 to 32, which the gutter report counts as one small enclosed
  // dark area.
  for (int y = 30; y < 33; ++y) {
    for (int x = 30; x < 33; ++x) {
      for (int c = 0; c < 3; ++c) image.at(x, y, c) = 0;  // a small dark spot inside
    }
  }
  start(Settings{}, writePng("spot.png", image));
  ASSERT_FALSE(app->editedParams.gutter.enabled);
  const std::string warning =
      "1 small enclosed dark area was treated as painted detail, not gutter. If it is a gutter "
      "pocket, supply a UV mask.";
  frame();
  EXPECT_FALSE(shown(warning)) << frameText;

  ASSERT_TRUE(pressItem("controls", {"gutter", "Enabled"}));
  frame();
  EXPECT_TRUE(shown("\n" + warning + "\n")) << frameText;
  // After 60 ms and two more frames the warning still shows, so it does not expire with time.
  advanceMs(60.0);
  frames(2);
  EXPECT_TRUE(shown(warning)) << frameText;

  // The frame that turns it off already lists nothing.
  ASSERT_TRUE(pressItem("controls", {"gutter", "Enabled"}));
  // The report output already exists on the frame of the press, and that same frame shows no
  // warning.
  ASSERT_TRUE(app->pipeline.hasOutput(fw::PipelineNode::Report));
  EXPECT_FALSE(shown(warning)) << frameText;
  frame();
  EXPECT_FALSE(shown(warning)) << frameText;
}

// A framebuffer scale equal to the GPU's texture limit makes the render target wider than allowed.
// The 3D view falls back to 2D with one error message, and the next press of 3D draws again.
TEST_F(ViewPathsTest, AFailed3dDrawFallsBackTo2dAndTheNextClickTriesAgain) {
  start(Settings{}, writePng("rock.png", rampImage(64, 64)));
  ASSERT_TRUE(show3d());
  frames(2);
  ASSERT_TRUE(app->messages.empty()) << app->messages[0].text;
  GLint limit = 0;
  fw::gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // A framebuffer scale that asks for a render target wider than the GPU
  // can make.
  duringFrame = [limit] { ImGui::GetIO().DisplayFramebufferScale = ImVec2(float(limit), 1.0f); };
  frame();
  // Cleared after one frame, so the frames that follow draw at the normal scale.
  duringFrame = nullptr;
  EXPECT_FALSE(app->view3d);
  ASSERT_EQ(app->messages.size(), 1u);
  EXPECT_EQ(app->messages[0].kind, kMessageError);
  EXPECT_EQ(app->messages[0].text.rfind("3D preview failed: ", 0), 0u) << app->messages[0].text;
  EXPECT_NE(app->messages[0].text.find("exceeds this GPU's limit of " + std::to_string(limit)),
            std::string::npos)
      << app->messages[0].text;
  frame();
  // The 2D choice is selected again after the failure.
  EXPECT_TRUE(shown("(x) 2D ( ) 3D [ Fit ]")) << frameText;
  // The message is dismissed before retrying, so the later empty check sees only messages from the
  // new attempt.
  EXPECT_EQ(dismissMessages(), std::vector<std::string>{"Error"});

  ASSERT_TRUE(show3d());
  frames(2);
  EXPECT_TRUE(app->view3d);
  EXPECT_TRUE(app->messages.empty());
}

}  // namespace
