/*
 * Drives PreviewRenderer against a real GL context. Each test loads a model or the terrain,
 * renders through a chosen OrbitCamera and PreviewLighting into the fixture's 32 × 32
 * RenderTarget, and reads the pixels back, mostly the centre one, within a small tolerance. The
 * cases cover texture orientation, culling, face colour, diffuse, ambient and specular light,
 * cutout and blended faces, normal-map relief and occlusion, terrain light, refused input that
 * keeps the previous content, slot updates, empty scenes, resized targets and restoring the GL
 * state. The renderer persists across draws within a test, so each setModel replaces what came
 * before.
 */
#include "preview/preview_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "core/gl_functions.h"
#include "core/gl_render_target.h"
#include "preview/preview_shaders.h"
#include "tests/core/gl_test_context.h"
#include "tests/message_of.h"

namespace {

using fwtest::messageOf;

struct Rgba {
  int r, g, b, a;
};

const Rgba kBackground{46, 46, 51, 255};

// Every texel of the 2 × 2 image is c, so any sample returns c whatever the filtering.
fw::Image solid(Rgba c) {
  fw::Image image(2, 2, 4);
  for (int i = 0; i < 4; ++i) {
    image.pixels[4 * i + 0] = static_cast<uint8_t>(c.r);
    image.pixels[4 * i + 1] = static_cast<uint8_t>(c.g);
    image.pixels[4 * i + 2] = static_cast<uint8_t>(c.b);
    image.pixels[4 * i + 3] = static_cast<uint8_t>(c.a);
  }
  return image;
}

PreviewTexture texture(Rgba c) {
  PreviewTexture t;
  t.colour = solid(c);
  return t;
}

PreviewTexture withNormal(PreviewTexture t, Rgba n) {
  t.normal = solid(n);
  return t;
}

// A 2 x 2 square in the plane z = z facing +Z, texture 0.
fy::BinFace square(fy::BinModel& model, float z) {
  // Positions are appended, so several squares can share one model, each face indexing its own
  // four.
  const int first = static_cast<int>(model.positions.size());
  model.positions.insert(model.positions.end(), {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}});
  fy::BinFace face;
  face.cornerCount = 4;
  face.vertices = {first, first + 1, first + 2, first + 3};
  // With v = 1 << 24 at the bottom corners and 0 at the top, the image's first row lands at the
  // top of the square.
  face.uvs = {{{0, 1 << 24}, {1 << 24, 1 << 24}, {1 << 24, 0}, {0, 0}}};
  face.texture = 0;
  face.normal = {0, 0, 1};
  return face;
}

// The edit runs on the face before it is stored. The single texture name means setModel wants
// exactly one texture.
fy::BinModel squareModel(const std::function<void(fy::BinFace&)>& edit = {}) {
  fy::BinModel model;
  fy::BinFace face = square(model, 0);
  if (edit) edit(face);
  model.faces.push_back(face);
  model.textureNames = {"SQUARE.PNG"};
  return model;
}

// Yaw 0 sees the +Z side of a square at the origin; yaw 180 sees its back.
OrbitCamera front(float yaw = 0, float distance = 3) {
  OrbitCamera c;
  c.yaw = yaw;
  c.pitch = 0;
  c.distance = distance;
  return c;
}

class PreviewRendererTest : public ::testing::Test {
 protected:
  PreviewRendererTest() : renderer(fwtest::glContext()), target(32, 32) {}

  fw::Image draw(const OrbitCamera& camera, const PreviewLighting& lighting = PreviewLighting()) {
    renderer.render(target, camera, lighting);
    return target.readBack();
  }
  static Rgba at(const fw::Image& image, int x, int y) {
    return {image.texel(x, y, 0), image.texel(x, y, 1), image.texel(x, y, 2), image.texel(x, y, 3)};
  }
  // The tolerance of 2 absorbs rounding. Alpha can be left unchecked for blended results.
  static void expectColour(const fw::Image& image, int x, int y, Rgba expected, bool alpha = true,
                           int tolerance = 2) {
    const Rgba c = at(image, x, y);
    EXPECT_NEAR(c.r, expected.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(c.g, expected.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(c.b, expected.b, tolerance) << "at " << x << "," << y;
    if (alpha) {
      EXPECT_NEAR(c.a, expected.a, tolerance) << "at " << x << "," << y;
    }
  }
  void expectCentre(const OrbitCamera& camera, Rgba expected,
                    const PreviewLighting& lighting = PreviewLighting()) {
    expectColour(draw(camera, lighting), 16, 16, expected);
  }

  PreviewRenderer renderer;
  fw::RenderTarget target;
};

// Lookup is by exact, case-sensitive name, and a null name returns null.
TEST(PreviewShaders, EveryModelAndTerrainSourceIsFoundByItsExactName) {
  for (const char* name : {"object.vert", "object.frag", "terrain.vert", "terrain.frag"}) {
    const char* source = previewShaderSource(name);
    ASSERT_NE(source, nullptr) << name;
    EXPECT_EQ(std::strncmp(source, "#version 330 core\n", 18), 0) << name;
  }
  EXPECT_EQ(previewShaderSource("OBJECT.VERT"), nullptr);
  EXPECT_EQ(previewShaderSource("object"), nullptr);
  EXPECT_EQ(previewShaderSource(nullptr), nullptr);
}

TEST_F(PreviewRendererTest, TexturedSquareShowsItsTexelOverTheBackground) {
  renderer.setModel(squareModel(), {texture({200, 100, 50, 255})});
  // The 2 × 2 square, 3 units away, covers the centre pixel but not the corners.
  const fw::Image image = draw(front());
  expectColour(image, 16, 16, {200, 100, 50, 255});  // unlit face: the texel unchanged
  expectColour(image, 0, 0, kBackground);
  expectColour(image, 31, 31, kBackground);
  EXPECT_EQ(renderer.boundsMin(), (Vec3f{-1, -1, 0}));
  EXPECT_EQ(renderer.boundsMax(), (Vec3f{1, 1, 0}));
}

TEST_F(PreviewRendererTest, TextureKeepsItsOrientation) {
  // Top row red, bottom row blue; v = 0 is the image's top row.
  fw::Image image = solid({255, 0, 0, 255});
  for (int x = 0; x < 2; ++x) image.at(x, 1, 0) = 0, image.at(x, 1, 2) = 255;
  PreviewTexture t;
  t.colour = image;
  renderer.setModel(squareModel(), {t});
  const fw::Image drawn = draw(front());
  // Rows 9 and 23 lie on either side of the centre. Red must come out in row 9 and blue in row 23,
  // so the texture is neither flipped nor turned.
  EXPECT_GT(at(drawn, 16, 9).r, 200);
  EXPECT_GT(at(drawn, 16, 23).b, 200);
}

TEST_F(PreviewRendererTest, BackFacesAreCulledUnlessTwoSided) {
  renderer.setModel(squareModel(), {texture({200, 100, 50, 255})});
  // From yaw 180 the camera sees the back of the +Z-facing square, which stays culled until the
  // face is two-sided.
  expectCentre(front(180), kBackground);
  renderer.setModel(squareModel([](fy::BinFace& f) { f.twoSided = true; }),
                    {texture({200, 100, 50, 255})});
  expectCentre(front(180), {200, 100, 50, 255});
}

TEST_F(PreviewRendererTest, UntexturedFacesShowTheirColourAndTexturedOnesIgnoreIt) {
  auto dark = [](fy::BinFace& f) { f.colour = {0.2f, 0.4f, 0.6f}; };
  renderer.setModel(squareModel(dark), {texture({200, 100, 50, 255})});
  expectCentre(front(), {200, 100, 50, 255});
  auto outside = [](fy::BinFace& f) {
    f.colour = {0.2f, 0.4f, 0.6f};
    f.texture = 7;
  };
  renderer.setModel(squareModel(outside), {texture({200, 100, 50, 255})});
  // Texture 7 is outside the one-entry list, so the face colour shows: 0.2, 0.4 and 0.6 of 255 are
  // 51, 102 and 153.
  expectCentre(front(), {51, 102, 153, 255});
}

TEST_F(PreviewRendererTest, LitFacesMixDiffuseOverAmbient) {
  auto lit = [](fy::BinFace& f) { f.lit = true; };
  renderer.setModel(squareModel(lit), {texture({200, 100, 50, 255})});
  PreviewLighting headOn;
  headOn.sunAzimuth = 180;  // sunlight travelling along -Z onto the +Z face
  headOn.sunElevation = 0;
  // With the sun straight onto the face the intensity is 1, so the texel shows unchanged.
  expectCentre(front(), {200, 100, 50, 255}, headOn);
  PreviewLighting overhead;
  overhead.sunElevation = 90;  // grazing: the ambient share only
  expectCentre(front(), {100, 50, 25, 255}, overhead);
  // kd 0.5 halves even this ambient-only result: 100, 50, 25 becomes 50, 25, 13, with 12.5 inside
  // the tolerance.
  overhead.kd = 0.5f;
  expectCentre(front(), {50, 25, 13, 255}, overhead);
}

TEST_F(PreviewRendererTest, BackSidesAndZeroNormalsTakeTheirOwnDiffuse) {
  PreviewLighting headOn;
  headOn.sunAzimuth = 180;  // sunlight travelling along -Z onto the +Z side
  headOn.sunElevation = 0;
  struct Case {
    const char* what;
    bool planeZero;
    float yaw;
    Rgba expected;
  };
  // Both sides are drawn. From behind, the normal is flipped, so it points away from the sun and
  // only the 0.5 ambient share is left, halving the texel. A face whose plane was zeroed gets
  // ambient only, on either side.
  const Case cases[] = {
      {"front side in the sun", false, 0, {200, 100, 50, 255}},
      {"back side: the flipped normal faces away", false, 180, {100, 50, 25, 255}},
      {"zero normal, front: ambient only", true, 0, {100, 50, 25, 255}},
      {"zero normal, back: ambient only", true, 180, {100, 50, 25, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PreviewTexture art = texture({200, 100, 50, 255});
    // A strongly tilted normal map: a zero normal must take no relief from it.
    if (c.planeZero) art = withNormal(art, {200, 128, 255, 255});
    renderer.setModel(squareModel([&](fy::BinFace& f) {
                        f.lit = true;
                        f.twoSided = true;
                        f.planeZeroAfterRepair = c.planeZero;
                      }),
                      {art});
    expectCentre(front(c.yaw), c.expected, headOn);
  }
}

TEST_F(PreviewRendererTest, ShinyFacesGainAHighlightThatFadesTowardsWhite) {
  auto shiny = [](fy::BinFace& f) {
    f.lit = true;
    f.shiny = true;
  };
  renderer.setModel(squareModel(shiny), {texture({200, 100, 50, 255})});
  PreviewLighting headOn;
  headOn.sunAzimuth = 180;
  headOn.sunElevation = 0;
  // From 10 units away every corner sees the mirror direction at the same
  // angle: cos = 10 / sqrt(102).
  const double s = std::pow(10.0 / std::sqrt(102.0), 32.0);
  const double fade = 0.5 * s;  // i = 1 + 0.5 s
  auto faded = [&](int c) { return static_cast<int>(std::lround(c + (255 - c) * fade)); };
  // cos is about 0.9901, so s is about 0.728 and the fade about 0.364: 100 becomes 100 + 155 ×
  // 0.364 ≈ 156.
  expectCentre(front(0, 10), {faded(200), faded(100), faded(50), 255}, headOn);
  EXPECT_GT(faded(100), 150);
}

TEST_F(PreviewRendererTest, CutoutFacesDiscardTexelsBelowHalfAlpha) {
  auto cutout = [](fy::BinFace& f) { f.cutout = true; };
  // Alpha 100 (about 0.39) is discarded and the background shows. Alpha 128 (about 0.502) is kept
  // and drawn opaque, with alpha 255.
  renderer.setModel(squareModel(cutout), {texture({200, 100, 50, 100})});
  expectCentre(front(), kBackground);
  renderer.setModel(squareModel(cutout), {texture({200, 100, 50, 128})});
  expectCentre(front(), {200, 100, 50, 255});
  expectCentre(front(180), {200, 100, 50, 255});  // cutout faces show both sides
}

TEST_F(PreviewRendererTest, BlendedFacesAreDrawnFarthestFirst) {
  fy::BinModel model;
  fy::BinFace nearFace = square(model, 0.5f);
  fy::BinFace farFace = square(model, -0.5f);
  nearFace.transparent = farFace.transparent = true;
  farFace.texture = 1;
  model.faces = {nearFace, farFace};  // the near face first in model order
  model.textureNames = {"RED.PNG", "BLUE.PNG"};
  // The far blue face must be drawn first, though the near red face comes first in the model. The
  // expected colour blends blue over the background and then red over that, each with alpha 128 /
  // 255; alpha itself is not compared.
  renderer.setModel(model, {texture({255, 0, 0, 128}), texture({0, 0, 255, 128})});
  const double a = 128.0 / 255.0;
  auto over = [a](double src, double dst) { return src * a + dst * (1 - a); };
  const double r = over(255, over(0, 46)), g = over(0, over(0, 46)), b = over(0, over(255, 51));
  expectColour(draw(front(0, 4)), 16, 16,
               {int(std::lround(r)), int(std::lround(g)), int(std::lround(b)), 0}, false);
}

TEST_F(PreviewRendererTest, NormalMapOcclusionRemovesTheAmbientShare) {
  auto lit = [](fy::BinFace& f) { f.lit = true; };
  PreviewLighting overhead;
  overhead.sunElevation = 90;  // intensity = ambient 0.5
  // Blue 0 in the normal map marks the texel fully occluded. That removes the ambient share, the
  // only light with the sun overhead, so the face goes black.
  renderer.setModel(squareModel(lit),
                    {withNormal(texture({200, 100, 50, 255}), {128, 128, 0, 255})});
  expectCentre(front(), {0, 0, 0, 255}, overhead);
  PreviewLighting negative = overhead;
  negative.normalStrength = -1;  // draws as no normal map at all
  expectCentre(front(), {100, 50, 25, 255}, negative);
  renderer.setModel(squareModel(lit),
                    {withNormal(texture({200, 100, 50, 255}), {128, 128, 255, 255})});
  expectCentre(front(), {100, 50, 25, 255}, overhead);  // a flat, open texel changes nothing
}

TEST_F(PreviewRendererTest, TerrainIsLitByTheSunsHeightFromBothSides) {
  renderer.setTerrain(texture({200, 100, 50, 255}));
  // The terrain patch lies flat at y = 0 over 0..256 in x and z.
  EXPECT_EQ(renderer.boundsMin(), (Vec3f{0, 0, 0}));
  EXPECT_EQ(renderer.boundsMax(), (Vec3f{256, 0, 256}));
  OrbitCamera camera = fitCameraToBounds(renderer.boundsMin(), renderer.boundsMax());
  PreviewLighting noon;
  noon.sunElevation = 90;
  // Noon lights the terrain fully, so the texel shows unchanged; the dusk result below is 0.9 of
  // it.
  expectCentre(camera, {200, 100, 50, 255}, noon);
  PreviewLighting dusk;
  dusk.sunElevation = 0;  // the terrain ambient share, 0.9
  expectCentre(camera, {180, 90, 45, 255}, dusk);
  camera.pitch = -20;  // from below: the patch is not culled
  expectCentre(camera, {200, 100, 50, 255}, noon);
}

TEST_F(PreviewRendererTest, TerrainOcclusionUsesTheAmbientFloor) {
  renderer.setTerrain(withNormal(texture({200, 100, 50, 255}), {128, 128, 0, 255}));
  PreviewLighting noon;
  noon.sunElevation = 90;  // baked intensity 1, ambient floor 0.9
  const OrbitCamera camera = fitCameraToBounds({0, 0, 0}, {256, 0, 256});
  // Full occlusion takes away the 0.9 floor and leaves 0.1 of the colour: 200, 100, 50 becomes 20,
  // 10, 5.
  expectCentre(camera, {20, 10, 5, 255}, noon);
}

TEST_F(PreviewRendererTest, SetModelRefusesBadInputAndKeepsThePreviousContent) {
  renderer.setModel(squareModel(), {texture({200, 100, 50, 255})});
  // The model names one texture, so an empty texture list is refused.
  EXPECT_EQ(messageOf<std::invalid_argument>([&] { renderer.setModel(squareModel(), {}); }),
            "PreviewRenderer::setModel: 0 textures for a model that names 1");
  fy::BinModel broken = squareModel();
  broken.faces.push_back(broken.faces[0]);
  // With the extra position there are five, so vertex 9 on face 1 is out of range.
  broken.faces[1].vertices[3] = 9;
  broken.positions.push_back({50, 50, 50});
  EXPECT_EQ(messageOf<std::invalid_argument>([&] {
              renderer.setModel(broken, {texture({0, 255, 0, 255})});
            }),
            "PreviewRenderer::setModel: face 1 corner 3 uses vertex 9 of 5");
  // A texture that cannot be made: its error passes through, nothing changes.
  PreviewTexture misshapen = texture({0, 255, 0, 255});
  // The pixel buffer is now one byte short of width × height × 4, so making the texture fails.
  misshapen.colour.pixels.pop_back();
  fy::BinModel other = squareModel();
  // A moved corner would change the bounds if this model were taken, so the unchanged bounds below
  // show it was not.
  other.positions[0] = {-9, -9, -9};
  EXPECT_THROW(renderer.setModel(other, {misshapen}), std::invalid_argument);
  EXPECT_THROW(renderer.setTerrain(misshapen), std::invalid_argument);
  EXPECT_EQ(renderer.boundsMin(), (Vec3f{-1, -1, 0}));
  EXPECT_EQ(renderer.boundsMax(), (Vec3f{1, 1, 0}));
  expectCentre(front(), {200, 100, 50, 255});
}

TEST_F(PreviewRendererTest, UpdateTextureReplacesOneSlotOfTheLoadedModel) {
  const std::string noTexture = "PreviewRenderer::updateTexture: no texture ";
  // Before any model is loaded there is no slot to replace.
  EXPECT_EQ(messageOf<std::invalid_argument>([&] { renderer.updateTexture(0, PreviewTexture()); }),
            noTexture + "0 in the loaded model");
  renderer.setModel(squareModel(), {texture({200, 100, 50, 255})});
  renderer.updateTexture(0, texture({10, 220, 30, 255}));
  expectCentre(front(), {10, 220, 30, 255});
  // The loaded model has only slot 0, so -1 and 1 are refused.
  for (int index : {-1, 1})
    EXPECT_EQ(
        messageOf<std::invalid_argument>([&] { renderer.updateTexture(index, PreviewTexture()); }),
        noTexture + std::to_string(index) + " in the loaded model");
  // Loading the terrain drops the model, so its slot 0 is gone as well.
  renderer.setTerrain(texture({200, 100, 50, 255}));
  EXPECT_EQ(messageOf<std::invalid_argument>([&] { renderer.updateTexture(0, PreviewTexture()); }),
            noTexture + "0 in the loaded model");
}

TEST_F(PreviewRendererTest, EmptyModelsAndClearOnlyClearTheTarget) {
  // An empty model with no textures is accepted and draws nothing but the clear colour.
  renderer.setModel(fy::BinModel(), {});
  const fw::Image empty = draw(front());
  expectColour(empty, 16, 16, kBackground);
  renderer.setModel(squareModel(), {texture({200, 100, 50, 255})});
  renderer.clear();
  EXPECT_EQ(renderer.boundsMax(), (Vec3f{0, 0, 0}));
  expectCentre(front(), kBackground);
}

TEST_F(PreviewRendererTest, ATargetWithoutAreaIsLeftAlone) {
  renderer.setModel(squareModel(), {texture({200, 100, 50, 255})});
  // A framebuffer and the scissor test are set first. Render must leave both as found for a target
  // without area, and the test undoes them afterwards for later tests.
  fw::gl::glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  fw::gl::glEnable(GL_SCISSOR_TEST);
  fw::RenderTarget none;
  renderer.render(none, front(), PreviewLighting());
  GLint bound = 0;
  fw::gl::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), target.framebuffer);
  EXPECT_TRUE(fw::gl::glIsEnabled(GL_SCISSOR_TEST));
  fw::gl::glDisable(GL_SCISSOR_TEST);
  fw::gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PreviewRendererTest, ResizedTargetsGetANewDepthTexture) {
  renderer.setModel(squareModel(), {texture({200, 100, 50, 255})});
  expectCentre(front(), {200, 100, 50, 255});
  // A new size needs a depth texture of the same size; the centre of 16 × 24 is (8, 12).
  target = fw::RenderTarget(16, 24);
  expectColour(draw(front()), 8, 12, {200, 100, 50, 255});
  target = fw::RenderTarget(32, 32);
  expectCentre(front(), {200, 100, 50, 255});
}

TEST_F(PreviewRendererTest, RenderPutsTheGlStateBackAlsoWhenItThrows) {
  renderer.setModel(squareModel(), {texture({200, 100, 50, 255})});
  // After render the GL state must be back at its defaults: no framebuffer, program, vertex array
  // or texture bound; depth writes on; blend destination factor GL_ZERO; and blending, depth test
  // and culling off.
  auto expectRestored = [] {
    GLint value = -1;
    fw::gl::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    fw::gl::glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    fw::gl::glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    fw::gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    GLint mask = 0;
    fw::gl::glGetIntegerv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    fw::gl::glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ZERO);
    EXPECT_FALSE(fw::gl::glIsEnabled(GL_BLEND));
    EXPECT_FALSE(fw::gl::glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(fw::gl::glIsEnabled(GL_CULL_FACE));
  };
  fy::BinModel model = squareModel();
  model.faces[0].transparent = true;  // leaves blending and depth writes changed
  renderer.setModel(model, {texture({200, 100, 50, 128})});
  draw(front());
  expectRestored();
  OrbitCamera broken = front();
  broken.distance = std::numeric_limits<float>::infinity();  // no usable planes
  // The planes from an infinite distance are refused, so render throws from inside and must still
  // put the state back.
  EXPECT_THROW(renderer.render(target, broken, PreviewLighting()), std::invalid_argument);
  expectRestored();
}

}  // namespace
