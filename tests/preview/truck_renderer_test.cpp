/*
 * Renders small scenes through TruckRenderer into a 64 x 64 target and checks pixel colours within
 * a tolerance of 1 per channel. The tests cover placement and back-face culling, clearing when
 * there is no face geometry, and the ground square. They also cover strip shading, rejected
 * scenes, in-place texture updates (including glass flat colour), normal-map lighting, material
 * blending and deferred blended draws. Each test gets a fresh renderer from the fixture, and
 * drawing and reading back go through the trucktest helpers.
 */
#include "preview/truck_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "core/gl_render_target.h"
#include "tests/core/gl_test_context.h"
#include "tests/message_of.h"
#include "tests/preview/truck_render_test.h"
#include "tests/preview/truck_test_scene.h"

namespace {

using namespace trucktest;

class TruckRendererTest : public ::testing::Test {
 protected:
  // The GL context must exist before the renderer, so it is created in the member's initialiser;
  // each TEST_F gets a new renderer.
  TruckRendererTest() : renderer(fwtest::glContext()) {}
  TruckRenderer renderer;
};

TEST_F(TruckRendererTest, DrawsTheSquareWhereTheCameraLooks) {
  renderer.setScene(squareScene());
  const Rendered r = render(renderer, frontCamera());
  expectColour(r.at(32, 32), {255, 0, 0}, "square");
  // Pixel (4, 4) lies well outside the roughly 15 pixels the square covers, so it shows the clear
  // colour.
  expectColour(r.at(4, 4), kClear, "background");
  // The same square textured green shows the texel, not the face colour.
  const fw::Image green = solid(4, 4, {0, 255, 0, 255});
  renderer.setScene(squareScene(&green));
  expectColour(render(renderer, frontCamera()).at(32, 32), {0, 255, 0}, "textured");
  // Seen from behind, the back face is culled.
  OrbitCamera behind = frontCamera();
  // Turning the camera 180 degrees views the square's back, which cull mode 1 removes.
  behind.yaw = 180.0f;
  expectColour(render(renderer, behind).at(32, 32), kClear, "behind");
}

TEST_F(TruckRendererTest, WithoutGeometryOnlyClears) {
  TruckRenderer::Scene scene = squareScene();
  scene.parts[0].model.faces.clear();
  scene.strips.push_back(fy::TruckStrip{{-3, 0, 0}, {3, 0, 0}, 1.0f, 0, 11, false, 0});
  renderer.setScene(std::move(scene));
  // The strip and the ground flag are both present, yet nothing but the clear colour appears:
  // without face geometry neither is drawn.
  const Rendered r = render(renderer, frontCamera(), sunOverhead(), true);
  expectColour(r.at(32, 32), kClear, "centre");
  expectColour(r.at(10, 60), kClear, "below");
}

TEST_F(TruckRendererTest, GroundSquareUsesItsFlatColourUnderTheSun) {
  renderer.setScene(squareScene());
  // From above the square is edge-on and the ground fills the view.
  const Rendered r = render(renderer, frontCamera(89.0f), sunOverhead(), true);
  expectColour(r.at(10, 10), {77, 79, 84}, "ground");
  // With the ground flag off, the same view shows only the clear colour.
  expectColour(render(renderer, frontCamera(89.0f)).at(10, 10), kClear, "no ground");
}

TEST_F(TruckRendererTest, StripsDrawAtTheAmbientLevelAndBlackBelowHalfAlpha) {
  TruckRenderer::Scene scene = squareScene();
  scene.strips.push_back(fy::TruckStrip{{-3, 2.5f, 0}, {3, 2.5f, 0}, 0.5f, 0, 11, false, 0});
  scene.axleBar.colour = solid(2, 2, {0, 0, 250, 255});
  renderer.setScene(std::move(scene));
  // The bar runs 2.5 units above the centre: about 19 pixels up.
  expectColour(render(renderer, frontCamera()).at(32, 13), {0, 0, 125}, "axle bar");
  PreviewTexture clear;
  clear.colour = solid(2, 2, {0, 0, 250, 100});
  // Passing false replaces the texture used by the axle bar above; alpha 100 is below half and
  // draws black.
  renderer.setStripTexture(false, clear);
  expectColour(render(renderer, frontCamera()).at(32, 13), {0, 0, 0}, "low alpha");
  renderer.setStripTexture(false, PreviewTexture());
  // An empty texture draws as 128 grey, half of white.
  expectColour(render(renderer, frontCamera()).at(32, 13), {128, 128, 128}, "white stand-in");
}

TEST_F(TruckRendererTest, RejectedScenesKeepThePreviousOne) {
  // The valid scene placed at x 1 gives bounds (0, -1, 0)-(2, 1, 0); the three failures below must
  // leave it in place.
  renderer.setScene(squareScene(nullptr, 1.0f));
  // A texture count that does not match the model's names: refused at once.
  TruckRenderer::Scene wrongCount = squareScene();
  wrongCount.parts[0].textures.resize(2);
  EXPECT_EQ(
      fwtest::messageOf<std::invalid_argument>([&] { renderer.setScene(std::move(wrongCount)); }),
      "TruckRenderer::setScene: part 0 has 2 textures for a model that names 0");
  // A bad face, found while rebuilding: the previous scene comes back.
  TruckRenderer::Scene badFace = squareScene();
  badFace.parts.push_back(part(squareModel(), translation(0, 0, 0)));
  badFace.parts[1].model.faces[0].vertices[3] = 9;
  EXPECT_EQ(
      fwtest::messageOf<std::invalid_argument>([&] { renderer.setScene(std::move(badFace)); }),
      "TruckRenderer::setScene: part 1 face 0 corner 3 uses vertex 9 of 4");
  // A malformed image, found while making textures after the geometry.
  fw::Image broken = solid(4, 4, {0, 255, 0, 255});
  broken.pixels.resize(5);
  TruckRenderer::Scene badImage = squareScene(&broken);
  // Only requires that setScene throws; the message text is not fixed.
  EXPECT_NE(
      fwtest::messageOf<std::invalid_argument>([&] { renderer.setScene(std::move(badImage)); }),
      "(no error)");
  EXPECT_EQ(renderer.boundsMin(), (Vec3f{0, -1, 0}));
  EXPECT_EQ(renderer.boundsMax(), (Vec3f{2, 1, 0}));
  OrbitCamera camera = frontCamera();
  // Centring the camera on x 1 puts the kept square back under pixel (32, 32).
  camera.target[0] = 1.0f;
  expectColour(render(renderer, camera).at(32, 32), {255, 0, 0}, "previous square");
}

TEST_F(TruckRendererTest, UpdatesTexturesInPlaceAndRefusesUnknownSlots) {
  const fw::Image green = solid(4, 4, {0, 255, 0, 255});
  renderer.setScene(squareScene(&green));
  PreviewTexture blue;
  blue.colour = solid(4, 4, {0, 0, 255, 255});
  // Slot -1, slot 1 past the part's single texture, and part 1, which does not exist, are each
  // refused.
  for (const PartTextureRef bad :
       {PartTextureRef{0, -1}, PartTextureRef{0, 1}, PartTextureRef{1, 0}})
    EXPECT_EQ(fwtest::messageOf<std::invalid_argument>([&] {
                // The list also holds the valid reference {0, 0}. The green that remains
                // afterwards shows that nothing in a refused list is applied.
                renderer.updateTexture({{0, 0}, bad}, blue);
              }),
              "TruckRenderer::updateTexture: no texture " + std::to_string(bad.slot) + " on part " +
                  std::to_string(bad.part));
  expectColour(render(renderer, frontCamera()).at(32, 32), {0, 255, 0}, "unchanged");
  renderer.updateTexture({{0, 0}}, blue);
  expectColour(render(renderer, frontCamera()).at(32, 32), {0, 0, 255}, "updated");
}

// A glass face shows the colour of the texel at its first corner, here the
// top-left one; the filtered texture there would mix in the red texels.
TEST_F(TruckRendererTest, UpdatingAGlassTextureSamplesItsFlatColourAgain) {
  // A 2 x 2 red image whose first texel is replaced by the given colour.
  const auto cornerTexel = [](std::array<std::uint8_t, 4> rgba) {
    fw::Image image = solid(2, 2, {255, 0, 0, 255});
    for (int c = 0; c < 4; ++c) image.pixels[static_cast<std::size_t>(c)] = rgba[c];
    return image;
  };
  const fw::Image green = cornerTexel({0, 255, 0, 255});
  TruckRenderer::Scene scene = squareScene(&green);
  scene.parts[0].model.faces[0].constantUv = true;
  renderer.setScene(std::move(scene));
  expectColour(render(renderer, frontCamera()).at(32, 32), {0, 255, 0}, "green glass");
  PreviewTexture blue;
  blue.colour = cornerTexel({0, 0, 255, 255});
  // After the update the flat colour is taken again from the new first texel, so the face turns
  // blue.
  renderer.updateTexture({{0, 0}}, blue);
  expectColour(render(renderer, frontCamera()).at(32, 32), {0, 0, 255}, "blue glass");
}

TEST_F(TruckRendererTest, NormalMapOcclusionAndMaterialBlending) {
  const fw::Image green = solid(4, 4, {0, 255, 0, 255});
  TruckRenderer::Scene scene = squareScene(&green);
  scene.parts[0].model.faces[0].lit = true;
  scene.parts[0].textures[0].normal = solid(4, 4, {128, 128, 255, 255});
  renderer.setScene(std::move(scene));
  // Lit from above, the square keeps only its ambient share (0.5).
  expectColour(render(renderer, frontCamera()).at(32, 32), {0, 128, 0}, "open");
  PreviewTexture occluded;
  occluded.colour = green;
  occluded.normal = solid(4, 4, {128, 128, 0, 255});
  renderer.updateTexture({{0, 0}}, occluded);
  // A normal texel with blue 0 turns the face fully black.
  expectColour(render(renderer, frontCamera()).at(32, 32), {0, 0, 0}, "occluded");

  // A material that blends at half alpha over the background.
  TruckRenderer::Scene blended = squareScene();
  fy::BinFace& face = blended.parts[0].model.faces[0];
  face.hasMaterial = true;
  face.material.bit[2] = true;
  face.material.value[3] = 0.5f;
  renderer.setScene(std::move(blended));
  // At half alpha over the clear colour: 0.5 x 255 + 0.5 x 46 = 150, 0.5 x 46 = 23, and 0.5 x 51 =
  // 25.5, shown as 25.
  expectColour(render(renderer, frontCamera()).at(32, 32), {150, 23, 25}, "blended");
}

TEST_F(TruckRendererTest, DeferAllBlendedDrawsBlendedBatchesLast) {
  // An additive red face listed before an opaque green face at the same depth.
  TruckRenderer::Scene scene = squareScene();
  fy::BinModel& model = scene.parts[0].model;
  model.faces.push_back(model.faces[0]);
  model.faces[0].hasMaterial = true;
  model.faces[0].material.bit[4] = true;
  model.faces[1].colour = {0.0f, 1.0f, 0.0f};
  renderer.setScene(std::move(scene));
  TruckLighting lighting = sunOverhead();
  // In list order the additive red draws first, and the opaque green at equal depth then covers
  // it.
  expectColour(render(renderer, frontCamera(), lighting).at(32, 32), {0, 255, 0}, "in place");
  lighting.deferAllBlended = true;
  // Deferred, the green draws first and the red is added on top, giving yellow.
  expectColour(render(renderer, frontCamera(), lighting).at(32, 32), {255, 255, 0}, "deferred");
}

}  // namespace
