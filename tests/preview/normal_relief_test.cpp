// What the generated normal maps are for: on a prop, on the terrain and on a
// truck face, a texel tilted towards one side of the texture brightens the
// surface under a low sun on that side and darkens it under a sun on the
// other side, compared with a flat texel.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/gl_render_target.h"
#include "preview/preview_renderer.h"
#include "preview/truck_renderer.h"
#include "tests/core/gl_test_context.h"
#include "tests/preview/orbit_camera_fixture.h"
#include "tests/preview/truck_test_scene.h"

namespace {

using previewtest::camera;
using trucktest::solid;
using trucktest::uprightUvs;

constexpr int kSide = 32;
constexpr std::uint8_t kGrey = 200;

// Directions in the texture: +u to the right of the image, +v down it (the
// game's texture coordinates).
enum class Side { PlusU, MinusU, PlusV, MinusV };

// The normal-map texel tilted towards one side: red gives the tilt along u,
// green along v; blue 255 leaves the surface unoccluded.
std::array<std::uint8_t, 4> tiltedTexel(Side side) {
  switch (side) {
    case Side::PlusU:
      return {200, 128, 255, 255};
    case Side::MinusU:
      return {56, 128, 255, 255};
    case Side::PlusV:
      return {128, 200, 255, 255};
    case Side::MinusV:
      return {128, 56, 255, 255};
  }
  return {};
}

const std::array<std::uint8_t, 4> kFlatTexel{128, 128, 255, 255};

enum class Surface { Prop, PropFromBehind, Terrain, Truck };

// Where the texture lies in the world on one surface: its u and v
// directions, the face normal and the unit vector to the side the camera
// looks from.
struct SurfaceFrame {
  Vec3f u, v, normal, viewerSide;
};

// The props and the truck face are the square (-1, -1)-(1, 1) at z = 0 with
// the image upright on it; the terrain has u along x and v along z.
SurfaceFrame frameOf(Surface surface) {
  switch (surface) {
    case Surface::Prop:
    case Surface::Truck:
      return {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 1}};
    case Surface::PropFromBehind:
      return {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    case Surface::Terrain:
      return {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  }
  return {};
}

Vec3f along(const SurfaceFrame& frame, Side side) {
  const float sign = side == Side::PlusU || side == Side::PlusV ? 1.0f : -1.0f;
  const Vec3f& axis = side == Side::PlusU || side == Side::MinusU ? frame.u : frame.v;
  return {sign * axis[0], sign * axis[1], sign * axis[2]};
}

struct Sun {
  float azimuth = 0.0f;
  float elevation = 0.0f;
};

// The sun low over the side of the surface the camera sees, towards the
// given side of the texture: about 11.5 degrees above the surface.
Sun lowSun(const SurfaceFrame& frame, Side side) {
  const Vec3f d = along(frame, side);
  Vec3f s{};
  for (int k = 0; k < 3; ++k) s[k] = 0.98f * d[k] + 0.2f * frame.viewerSide[k];
  const float length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  for (float& c : s) c /= length;
  // Sunlight travels along -s: (sin a cos e, -sin e, cos a cos e).
  const float degrees = 180.0f / 3.1415927f;
  return {std::atan2(-s[0], -s[2]) * degrees, std::asin(s[1]) * degrees};
}

PreviewTexture greyWithNormal(const std::array<std::uint8_t, 4>& texel) {
  PreviewTexture texture;
  texture.colour = solid(2, 2, {kGrey, kGrey, kGrey, 255});
  texture.normal = solid(2, 2, texel);
  return texture;
}

template <typename Lighting>
Lighting lowSunLighting(const Sun& sun) {
  Lighting lighting;
  lighting.sunAzimuth = sun.azimuth;
  lighting.sunElevation = sun.elevation;
  lighting.terrainAmbient = 0.3f;  // leaves the terrain room to brighten
  return lighting;
}

class NormalReliefTest : public ::testing::Test {
 protected:
  NormalReliefTest()
      : model(fwtest::glContext()), truck(fwtest::glContext()), target(kSide, kSide) {}

  // The green channel at the centre of the surface, drawn with the texel.
  int brightness(Surface surface, const std::array<std::uint8_t, 4>& texel, const Sun& sun) {
    switch (surface) {
      case Surface::Prop:
        drawProp(texel, sun, 0.0f);
        break;
      case Surface::PropFromBehind:
        drawProp(texel, sun, 180.0f);
        break;
      case Surface::Terrain:
        drawTerrain(texel, sun);
        break;
      case Surface::Truck:
        drawTruck(texel, sun);
        break;
    }
    return target.readBack().texel(kSide / 2, kSide / 2, 1);
  }

  void drawProp(const std::array<std::uint8_t, 4>& texel, const Sun& sun, float yaw) {
    fy::BinModel square = trucktest::squareModel(0);
    fy::BinFace& face = square.faces[0];
    uprightUvs(face);
    face.lit = true;
    face.twoSided = true;
    model.setModel(square, {greyWithNormal(texel)});
    model.render(target, camera(yaw, 0, 3), lowSunLighting<PreviewLighting>(sun));
  }

  // Close enough that a tile spans many pixels, aimed at a tile's centre so
  // that no pixel near the middle straddles a tile edge.
  void drawTerrain(const std::array<std::uint8_t, 4>& texel, const Sun& sun) {
    model.setTerrain(greyWithNormal(texel));
    model.render(target, camera(30, 40, 60, {144, 0, 144}), lowSunLighting<PreviewLighting>(sun));
  }

  void drawTruck(const std::array<std::uint8_t, 4>& texel, const Sun& sun) {
    TruckRenderer::Scene scene;
    scene.parts.push_back(
        trucktest::part(trucktest::squareModel(0), trucktest::translation(0, 0, 0)));
    fy::BinFace& face = scene.parts[0].model.faces[0];
    uprightUvs(face);
    face.lit = true;
    scene.parts[0].textures[0] = greyWithNormal(texel);
    truck.setScene(std::move(scene));
    truck.render(target, camera(0, 0, 4), lowSunLighting<TruckLighting>(sun), false);
  }

  PreviewRenderer model;
  TruckRenderer truck;
  fw::RenderTarget target;
};

enum class Change { Brighter, Darker, Same };

struct ReliefCase {
  const char* name;
  Surface surface;
  Side texel;  // the side the tilted texel faces
  Side sun;    // the side the sun stands on
  Change change;
};

// A sun about 11.5 degrees high lights a flat texel at 0.65 on the props and
// the truck (0.44 on the terrain); a texel facing it reaches full light (1),
// one facing away loses the flat sunlit share (0.2). Seen from behind, a
// two-sided prop's relief still uses the face's front normal, so the back
// shows the relief mirrored, as the back of a thin sheet would: a texel
// facing +u brightens under a sun on the -u side behind the face, and a sun
// on the +u side takes nothing away (it lies behind the front normal).
TEST_F(NormalReliefTest, ATiltedTexelBrightensTheSideItFaces) {
  const ReliefCase cases[] = {
      {"prop: +u texel, sun on +u", Surface::Prop, Side::PlusU, Side::PlusU, Change::Brighter},
      {"prop: +u texel, sun on -u", Surface::Prop, Side::PlusU, Side::MinusU, Change::Darker},
      {"prop: +v texel, sun on +v", Surface::Prop, Side::PlusV, Side::PlusV, Change::Brighter},
      {"prop: +v texel, sun on -v", Surface::Prop, Side::PlusV, Side::MinusV, Change::Darker},
      {"prop: -v texel, sun on -v", Surface::Prop, Side::MinusV, Side::MinusV, Change::Brighter},
      {"prop from behind: +u texel, sun on -u", Surface::PropFromBehind, Side::PlusU, Side::MinusU,
       Change::Brighter},
      {"prop from behind: +u texel, sun on +u", Surface::PropFromBehind, Side::PlusU, Side::PlusU,
       Change::Same},
      {"prop from behind: +v texel, sun on -v", Surface::PropFromBehind, Side::PlusV, Side::MinusV,
       Change::Brighter},
      {"terrain: +u texel, sun on +u", Surface::Terrain, Side::PlusU, Side::PlusU,
       Change::Brighter},
      {"terrain: +u texel, sun on -u", Surface::Terrain, Side::PlusU, Side::MinusU, Change::Darker},
      {"terrain: +v texel, sun on +v", Surface::Terrain, Side::PlusV, Side::PlusV,
       Change::Brighter},
      {"terrain: +v texel, sun on -v", Surface::Terrain, Side::PlusV, Side::MinusV, Change::Darker},
      {"truck: +u texel, sun on +u", Surface::Truck, Side::PlusU, Side::PlusU, Change::Brighter},
      {"truck: +u texel, sun on -u", Surface::Truck, Side::PlusU, Side::MinusU, Change::Darker},
      {"truck: +v texel, sun on +v", Surface::Truck, Side::PlusV, Side::PlusV, Change::Brighter},
      {"truck: +v texel, sun on -v", Surface::Truck, Side::PlusV, Side::MinusV, Change::Darker},
  };
  for (const ReliefCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Sun sun = lowSun(frameOf(c.surface), c.sun);
    const int flat = brightness(c.surface, kFlatTexel, sun);
    const int tilted = brightness(c.surface, tiltedTexel(c.texel), sun);
    switch (c.change) {
      case Change::Brighter:
        EXPECT_GE(tilted, flat + 30) << "flat " << flat;
        // Relief lights the texel fully but never fades it towards white.
        EXPECT_NEAR(tilted, kGrey, 3);
        break;
      case Change::Darker:
        EXPECT_LE(tilted, flat - 30) << "flat " << flat;
        break;
      case Change::Same:
        EXPECT_NEAR(tilted, flat, 3);
        break;
    }
  }
}

}  // namespace
