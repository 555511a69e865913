// The 3D view's arithmetic, the live "_N" packing, the texture texts and the
// two ways of locating missing textures, without a frame.

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/panels/model_info.h"
#include "app/panels/view_3d.h"
#include "tests/game/game_fixtures.h"
#include "tests/game/texture_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Each notch scales the distance by 0.9, so 10 becomes 9; two notches back divide by 0.9 twice,
// giving 9 / 0.81; 500 notches would go far below the floor, so the distance stops at 0.05.
TEST(View3d, WheelZoomsByATenthPerNotchAndStopsNearTheTarget) {
  OrbitCamera camera;
  camera.distance = 10.0f;
  fyapp::zoomByWheel(camera, 1.0f);
  EXPECT_FLOAT_EQ(camera.distance, 9.0f);
  fyapp::zoomByWheel(camera, -2.0f);
  EXPECT_NEAR(camera.distance, 9.0f / 0.81f, 1e-4);
  fyapp::zoomByWheel(camera, 500.0f);
  EXPECT_FLOAT_EQ(camera.distance, 0.05f);
}

// The drags of plus and minus 10000 show that the pitch clamps at 89 degrees in both directions,
// however far the mouse moves.
TEST(View3d, DragTurnsAndThePitchStopsAt89Degrees) {
  OrbitCamera camera;
  fyapp::orbitByDrag(camera, 10.0f, 10.0f);
  EXPECT_FLOAT_EQ(camera.yaw, 26.0f);
  EXPECT_FLOAT_EQ(camera.pitch, 24.0f);
  fyapp::orbitByDrag(camera, 0.0f, 10000.0f);
  EXPECT_FLOAT_EQ(camera.pitch, 89.0f);
  fyapp::orbitByDrag(camera, 0.0f, -10000.0f);
  EXPECT_FLOAT_EQ(camera.pitch, -89.0f);
}

// Each side is the view size times its framebuffer scale: 300.5 × 2 = 601 and 200 × 1.5 = 300. A
// size that is tiny or zero still gives a 1 × 1 target.
TEST(View3d, TargetSizeIsInFramebufferPixelsAndNeverEmpty) {
  EXPECT_EQ(fyapp::previewTargetSize(300.5f, 200.0f, 2.0f, 1.5f), (std::array<int, 2>{601, 300}));
  EXPECT_EQ(fyapp::previewTargetSize(0.4f, 0.0f, 1.0f, 1.0f), (std::array<int, 2>{1, 1}));
}

// Every texel is (128, 128, 255, 255), the usual encoding of a normal that points straight out.
fw::Image flatNormal(int size) {
  return fytest::solidImage(size, size, {128, 128, 255, 255});
}

TEST(PackLiveNormal, TheMaskIsAlphaOnlyWhenAskedForAndOfTheNormalsSize) {
  struct Case {
    bool useMask;
    int maskSize;
    int alpha;
  };
  // A mask of grey 200 reaches the normal's alpha only when useMaskAlpha is set and the mask is 64
  // pixels like the normal. Without the flag, or with a 32-pixel mask, the alpha is 0.
  const Case cases[] = {{true, 64, 200}, {false, 64, 0}, {true, 32, 0}};
  PreviewTexture view;
  view.colour = fytest::solidImage(64, 64, {9, 9, 9, 255});
  view.sizeClass = 256;
  for (const Case& c : cases) {
    fyapp::LiveNormalInputs inputs;
    inputs.normal = flatNormal(64);
    inputs.specularMask = fytest::solidImage(c.maskSize, c.maskSize, {200});
    inputs.useMaskAlpha = c.useMask;
    const PreviewTexture live = fyapp::packLiveNormal(view, inputs);
    ASSERT_TRUE(live.normal);
    EXPECT_EQ(live.normal->texel(5, 5, 3), c.alpha) << c.useMask << " " << c.maskSize;
    EXPECT_EQ(live.normal->texel(5, 5, 2), 255);  // no AO: blue 255
    EXPECT_EQ(live.sizeClass, 256);
    // The colour and the size class pass through the packing unchanged.
    EXPECT_EQ(live.colour.pixels, view.colour.pixels);
  }
}

TEST(PackLiveNormal, AoGoesToBlueAndNoNormalMeansNoNormalMap) {
  PreviewTexture view;
  view.colour = fytest::solidImage(64, 64, {9, 9, 9});
  fyapp::LiveNormalInputs inputs;
  // Without a normal image there is no normal map, even when a colour is present.
  EXPECT_FALSE(fyapp::packLiveNormal(view, inputs).normal);
  inputs.normal = flatNormal(64);
  // With an AO image of grey 77, the 77 lands in the blue channel, replacing the 255 that is used
  // when there is no AO.
  inputs.ao = fytest::solidImage(64, 64, {77});
  const PreviewTexture live = fyapp::packLiveNormal(view, inputs);
  ASSERT_TRUE(live.normal);
  EXPECT_EQ(live.normal->texel(0, 0, 2), 77);
}

TEST(ModelInfoText, SquareSizes) {
  // Equal sides print once with the squared mark; unequal sides print as width x height.
  EXPECT_EQ(fyapp::squareSizeText(256, 256), "256\xC2\xB2");
  EXPECT_EQ(fyapp::squareSizeText(512, 256), "512x256");
}

// The name matches without regard to case or the .RAW ending, so "fire2" finds FIRE2.RAW. ROCK is
// also a face texture, so it gets no note, and MOSS is no frame at all.
TEST(ModelInfoText, CycleFrameNoteOnlyForFramesThatAreNoFaceTexture) {
  fy::BinModel model;
  model.textureNames = {"ROCK.RAW"};
  model.cycleFrames = {"ROCK.RAW", "FIRE2.RAW"};
  EXPECT_EQ(fyapp::cycleFrameNote(model, "fire2"),
            "FIRE2 is a texture-cycle frame; the preview draws frame 1 only");
  EXPECT_EQ(fyapp::cycleFrameNote(model, "ROCK"), "");
  EXPECT_EQ(fyapp::cycleFrameNote(model, "MOSS"), "");
}

// Locating moss.raw also installs the moss.act next to it as MOSS.ACT and keeps the earlier
// OLD.PNG entry. A .bmp pick is refused, and the status says so.
TEST(MissingTextureActions, LocatingARawAlsoLocatesItsPalette) {
  fytest::TempTree tree;
  const fs::path raw = tree.write("Found/moss.raw", fytest::rampRaw(4096));
  tree.write("Found/moss.act", fytest::rampPalette(768));
  std::string status;
  const std::optional<fy::LocatedEntries> located =
      fyapp::locateMissingTexture({{"OLD.PNG", tree.root() / "old.png"}}, "MOSS.RAW", raw, status);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->count("OLD.PNG"), 1u);
  EXPECT_EQ(located->at("MOSS.RAW"), raw);
  EXPECT_EQ(located->count("MOSS.ACT"), 1u);
  EXPECT_EQ(status, "Located moss.raw for MOSS.RAW (this session only).");

  EXPECT_FALSE(fyapp::locateMissingTexture({}, "MOSS.RAW", tree.root() / "a.bmp", status));
  EXPECT_EQ(status, "Pick a PNG, TGA or RAW file.");
}

// The search finds MOSS.png three folders deep even though the case differs, while GONE.PNG stays
// unfound. An empty folder returns nothing but still writes the counts to the status.
TEST(MissingTextureActions, SearchCountsFilesAndNamesAndInstallsOnlyFinds) {
  fytest::TempTree tree;
  tree.write("Tree/deep/down/MOSS.png", fytest::pngBytes(fytest::solidImage(2, 2, {1, 2, 3})));
  const std::vector<fy::MissingTexture> missing{{"MOSS.PNG", ""}, {"GONE.PNG", "CAB.BIN"}};
  std::string status;
  std::optional<fy::LocatedEntries> located =
      fyapp::searchMissingTextures({}, missing, tree.root() / "Tree", status);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->count("MOSS.PNG"), 1u);
  EXPECT_EQ(status, "Search found 1 file(s) for 2 missing texture(s).");

  located = fyapp::searchMissingTextures({}, missing, tree.makeFolder("Empty"), status);
  EXPECT_FALSE(located);
  EXPECT_EQ(status, "Search found 0 file(s) for 2 missing texture(s).");
}

}  // namespace
