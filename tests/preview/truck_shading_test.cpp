// Renders of what the truck renderer's lighting, material and culling rules
// change in the picture: the specular mask and the environment reflections,
// the vertex stage's diffuse cap and highlight weights, the alpha reference,
// the clockwise cull mode and the plane test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "preview/truck_renderer.h"
#include "tests/core/gl_test_context.h"
#include "tests/preview/truck_render_test.h"
#include "tests/preview/truck_test_scene.h"

namespace {

using namespace trucktest;

using Texel = std::array<std::uint8_t, 4>;

const Texel kBase{200, 100, 40, 255};
// A normal-map texel that leaves the face as it is, with the given alpha
// (the specular mask).
Texel flatNormal(std::uint8_t mask = 255) {
  return {128, 128, 255, mask};
}

// What the texel shows at intensity i: darkened below 1, faded towards white
// above.
std::array<double, 3> atIntensity(const Texel& texel, double i) {
  std::array<double, 3> c{};
  for (int k = 0; k < 3; ++k)
    c[k] = i <= 1.0 ? texel[k] * i : texel[k] + (255.0 - texel[k]) * std::min(i - 1.0, 1.0);
  return c;
}

std::array<int, 3> rounded(const std::array<double, 3>& c) {
  return {static_cast<int>(std::lround(c[0])), static_cast<int>(std::lround(c[1])),
          static_cast<int>(std::lround(c[2]))};
}

// The environment stand-ins reflections mix in.
const std::array<double, 3> kSky{160, 192, 232};
const std::array<double, 3> kGround{90, 88, 80};
// The sky's blue cast takes 0.6 x clamp((232 - 192) / 255 x 6, 0, 1) of the
// reflection weight away; the grey ground keeps all of it.
const double kSkyShare = 1.0 - 0.6 * (40.0 / 255.0 * 6.0);

// The square textured upright with kBase, optionally with a normal map, in
// its own part at the origin.
TruckRenderer::Scene texturedSquare(std::optional<Texel> normal = std::nullopt) {
  const fw::Image colour = solid(2, 2, kBase);
  TruckRenderer::Scene scene = squareScene(&colour);
  uprightUvs(scene.parts[0].model.faces[0]);
  if (normal) scene.parts[0].textures[0].normal = solid(2, 2, *normal);
  return scene;
}

OrbitCamera closeCamera(float yaw, float pitch) {
  OrbitCamera camera = frontCamera(pitch);
  camera.yaw = yaw;
  camera.distance = 4.0f;
  return camera;
}

TruckLighting sunAt(float azimuth, float elevation) {
  TruckLighting lighting;
  lighting.sunAzimuth = azimuth;
  lighting.sunElevation = elevation;
  return lighting;
}

const int kCentre = kSide / 2;

class TruckShadingTest : public ::testing::Test {
 protected:
  TruckShadingTest() : renderer(fwtest::glContext()) {}

  std::array<int, 3> centre(TruckRenderer::Scene scene, const OrbitCamera& camera,
                            const TruckLighting& lighting) {
    renderer.setScene(std::move(scene));
    return render(renderer, camera, lighting).at(kCentre, kCentre);
  }

  TruckRenderer renderer;
};

// Where the eye and the sun stand for a reflection case.
enum class View {
  Ground,  // the eye 20 degrees above the face: the reflection points down
  Sky,     // the eye 20 degrees below it: the reflection points up
  Mirror,  // the eye and the sun straight in front: the full sun highlight
};

struct ReflectionCase {
  const char* name;
  int mask;                    // the normal map's alpha; -1: no normal map
  bool reflections;            // the "Truck reflections" setting
  float materialReflectivity;  // material bit 5 with this value; < 0: no material
  View view;
  double intensity;  // expected light on the texel
  double weight;     // expected share of the environment colour
};

// A shiny face of the reflective part. Away from the mirror view the sun
// stands behind the face, so only the reflection changes the texel.
TEST_F(TruckShadingTest, SpecularMaskAndReflectionsOnAShinyReflectiveFace) {
  const ReflectionCase cases[] = {
      {"no normal map, towards the ground", -1, true, -1, View::Ground, 1, 0.35},
      {"no normal map, towards the sky", -1, true, -1, View::Sky, 1, 0.35 * kSkyShare},
      {"reflections off", -1, false, -1, View::Ground, 1, 0},
      {"mask 0 keeps the reflection", 0, true, -1, View::Ground, 1, 0.35},
      {"mask 0, towards the sky", 0, true, -1, View::Sky, 1, 0.35 * kSkyShare},
      {"mask 255 takes the reflection away", 255, true, -1, View::Ground, 1, 0},
      {"material bit 5 sets the weight", -1, true, 0.8f, View::Ground, 1, 0.8},
      {"material bit 5, towards the sky", -1, true, 0.8f, View::Sky, 1, 0.8 * kSkyShare},
      {"material bit 5, reflections off", -1, false, 0.8f, View::Ground, 1, 0},
      {"material bit 5 under mask 255", 255, true, 0.8f, View::Ground, 1, 0},
      {"no normal map: the sun's highlight 0.6", -1, false, -1, View::Mirror, 1.6, 0},
      {"mask 0 keeps the highlight", 0, false, -1, View::Mirror, 1.6, 0},
      {"mask 255 takes the highlight away", 255, false, -1, View::Mirror, 1, 0},
  };
  for (const ReflectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TruckRenderer::Scene scene = texturedSquare(
        c.mask < 0 ? std::nullopt
                   : std::optional<Texel>(flatNormal(static_cast<std::uint8_t>(c.mask))));
    TruckRenderer::Part& part = scene.parts[0];
    part.reflective = true;
    part.model.hasNormals = true;
    fy::BinFace& face = part.model.faces[0];
    face.shiny = true;
    if (c.materialReflectivity >= 0) {
      face.hasMaterial = true;
      face.material.bit[5] = true;
      face.material.value[0] = c.materialReflectivity;
    }
    const float pitch = c.view == View::Ground ? 20.0f : c.view == View::Sky ? -20.0f : 0.0f;
    TruckLighting lighting = c.view == View::Mirror ? sunAt(180, 0) : sunAt(0, 0);
    lighting.reflections = c.reflections;
    const std::array<double, 3>& env = c.view == View::Sky ? kSky : kGround;
    std::array<double, 3> expected = atIntensity(kBase, c.intensity);
    for (int k = 0; k < 3; ++k) expected[k] += (env[k] - expected[k]) * c.weight;
    expectColour(centre(std::move(scene), closeCamera(0, pitch), lighting), rounded(expected),
                 "centre", 2);
  }
}

enum class Shine {
  None,
  Shiny,
  NoVertexNormals,  // marked shiny in a model without vertex normals
};

struct VertexCase {
  const char* name;
  bool lit;
  Shine shine;
  float kd;
  float sunAzimuth, sunElevation;
  std::optional<Texel> normal;
  double intensity;  // expected light on the texel
};

// The red texel 160 tilts the normal about 30 degrees towards +u (+x on the
// square); a sun at azimuth 240.1 on the horizon is mirrored by it straight
// into the eye.
const Texel kTiltedNormal{160, 128, 255, 255};

TEST_F(TruckShadingTest, VertexConstantsCapTheDiffuseAndWeighTheHighlights) {
  const VertexCase cases[] = {
      {"sun overhead: the ambient share", true, Shine::None, 1.0f, 0, 90, {}, 0.5},
      {"kd 2 does not brighten a lit face", true, Shine::None, 2.0f, 0, 90, {}, 0.5},
      {"kd 0.5 dims a lit face", true, Shine::None, 0.5f, 0, 90, {}, 0.25},
      {"an unlit face ignores kd", false, Shine::None, 0.5f, 0, 90, {}, 1.0},
      {"shiny, on the mirror direction: 0.6", false, Shine::Shiny, 1.0f, 180, 0, {}, 1.6},
      {"kd dims the diffuse, not the highlight", true, Shine::Shiny, 0.5f, 180, 0, {}, 0.5 + 0.6},
      {"shiny, no vertex normals: nothing", false, Shine::NoVertexNormals, 1.0f, 180, 0, {}, 1.0},
      {"not shiny: nothing", false, Shine::None, 1.0f, 180, 0, {}, 1.0},
      {"not shiny, its tilted texel mirroring the sun: 0.06", false, Shine::None, 1.0f, 240.1f, 0,
       kTiltedNormal, 1.06},
      {"not shiny, a flat texel under that sun: nothing", false, Shine::None, 1.0f, 240.1f, 0,
       flatNormal(), 1.0},
  };
  for (const VertexCase& c : cases) {
    SCOPED_TRACE(c.name);
    TruckRenderer::Scene scene = texturedSquare(c.normal);
    scene.parts[0].model.hasNormals = c.shine != Shine::NoVertexNormals;
    fy::BinFace& face = scene.parts[0].model.faces[0];
    face.lit = c.lit;
    face.shiny = c.shine != Shine::None;
    TruckLighting lighting = sunAt(c.sunAzimuth, c.sunElevation);
    lighting.kd = c.kd;
    expectColour(centre(std::move(scene), closeCamera(0, 0), lighting),
                 rounded(atIntensity(kBase, c.intensity)), "centre", 2);
  }
}

struct AlphaCase {
  const char* name;
  std::uint8_t texelAlpha;
  int alphaCode;  // material bit 11 with this code (alpha reference x 255); < 0: no material
  bool normalMap;
  bool drawn;
};

// A cutout face compares its texel's alpha with the material's alpha
// reference; without a material it is always 0.5.
TEST_F(TruckShadingTest, CutoutFacesUseTheMaterialsAlphaReference) {
  const AlphaCase cases[] = {
      {"no material: alpha 0.4 is cut", 102, -1, false, false},
      {"no material: alpha 0.55 stays", 140, -1, false, true},
      {"a normal map without a material: still 0.5", 102, -1, true, false},
      {"reference 0.2 keeps alpha 0.4", 102, 51, false, true},
      {"reference 0.6 cuts alpha 0.55", 140, 153, false, false},
      {"reference 0.6 with a normal map", 140, 153, true, false},
  };
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fw::Image colour = solid(2, 2, {kBase[0], kBase[1], kBase[2], c.texelAlpha});
    TruckRenderer::Scene scene = squareScene(&colour);
    if (c.normalMap) scene.parts[0].textures[0].normal = solid(2, 2, flatNormal());
    fy::BinFace& face = scene.parts[0].model.faces[0];
    face.cutout = true;
    if (c.alphaCode >= 0) {
      face.hasMaterial = true;
      face.material.bit[11] = true;
      face.material.code = c.alphaCode;
    }
    const std::array<int, 3> expected = c.drawn ? rounded(atIntensity(kBase, 1)) : kClear;
    expectColour(centre(std::move(scene), closeCamera(0, 0), sunOverhead()), expected, "centre", 2);
  }
}

struct CullCase {
  const char* name;
  std::function<void(TruckRenderer::Scene&)> edit;
  OrbitCamera camera;
  bool drawn;
};

fy::BinModel& squareOf(TruckRenderer::Scene& scene) {
  return scene.parts[0].model;
}

// The square moved onto the plane z = 1, which its face stores.
void onPlaneZ1(TruckRenderer::Scene& scene) {
  for (auto& p : squareOf(scene).positions) p[2] = 1.0f;
  squareOf(scene).faces[0].planeDistance = 1.0f;
}

OrbitCamera cameraAt(float yaw, float distance, float targetZ = 0.0f) {
  OrbitCamera camera = closeCamera(yaw, 0);
  camera.distance = distance;
  camera.target[2] = targetZ;
  return camera;
}

// The square is wound counter-clockwise seen from +Z and stores the plane
// z = 0 (normal +Z, distance 0).
TEST_F(TruckShadingTest, CullModesAndThePlaneTestDecideWhatIsDrawn) {
  const auto disagreeing = [](TruckRenderer::Scene& s) { squareOf(s).windingDisagree = 2; };
  const auto twoSided = [](TruckRenderer::Scene& s) {
    squareOf(s).faces[0].hasMaterial = true;
    squareOf(s).faces[0].material.bit[7] = true;
  };
  const auto notSimple = [](TruckRenderer::Scene& s) { squareOf(s).simple = false; };
  const auto nearlyOnThePlane = [](TruckRenderer::Scene& s) {
    onPlaneZ1(s);
    squareOf(s).faces[0].opcode = 5;  // tested with the tolerance
  };
  const CullCase cases[] = {
      {"most faces agree: the front is drawn", {}, cameraAt(0, 4), true},
      {"most faces agree: the back is culled", {}, cameraAt(180, 4), false},
      {"most faces disagree: the front is culled", disagreeing, cameraAt(0, 4), false},
      {"most faces disagree: the back is drawn", disagreeing, cameraAt(180, 4), true},
      {"a two-sided material shows the back", twoSided, cameraAt(180, 4), true},
      {"plane test: the front is drawn", notSimple, cameraAt(0, 4), true},
      {"plane test: the back is skipped", notSimple, cameraAt(180, 4), false},
      {"plane test in the part's frame: an eye at world z -3 in front of the part at z -5",
       [&](TruckRenderer::Scene& s) {
         notSimple(s);
         s.parts[0].transform = translation(0, 0, -5);
       },
       cameraAt(0, 2, -5), true},
      {"plane test with the plane repaired to zero: never skipped",
       [&](TruckRenderer::Scene& s) {
         notSimple(s);
         squareOf(s).faces[0].planeZeroAfterRepair = true;
       },
       cameraAt(180, 4), true},
      {"exact plane test 0.1 in front of the plane: drawn",
       [&](TruckRenderer::Scene& s) {
         notSimple(s);
         onPlaneZ1(s);
       },
       cameraAt(0, 1.1f), true},
      {"tolerant plane test 0.1 in front of the plane: skipped", nearlyOnThePlane,
       cameraAt(0, 1.1f), false},
      {"tolerant plane test 2 in front of the plane: drawn", nearlyOnThePlane, cameraAt(0, 3),
       true},
  };
  for (const CullCase& c : cases) {
    SCOPED_TRACE(c.name);
    TruckRenderer::Scene scene = squareScene();
    if (c.edit) c.edit(scene);
    const std::array<int, 3> expected = c.drawn ? std::array<int, 3>{255, 0, 0} : kClear;
    expectColour(centre(std::move(scene), c.camera, sunOverhead()), expected, "centre");
  }
}

}  // namespace
