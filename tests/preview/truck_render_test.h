#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "core/gl_render_target.h"
#include "core/image.h"
#include "preview/truck_renderer.h"
#include "tests/preview/truck_test_scene.h"

// Rendering the truck renderer's test scenes and reading the pixels back.
namespace trucktest {

constexpr int kSide = 64;

// Looking at the origin from +Z; the square (-1, -1)-(1, 1) then covers
// about 15 pixels around the centre of a 64 x 64 target.
inline OrbitCamera frontCamera(float pitch = 0.0f) {
  OrbitCamera camera;
  camera.yaw = 0.0f;
  camera.pitch = pitch;
  camera.distance = 10.0f;
  return camera;
}

inline TruckLighting sunOverhead() {
  TruckLighting lighting;
  lighting.sunElevation = 90.0f;
  return lighting;
}

// One unlit square: textured with the given colour, or untextured red.
inline TruckRenderer::Scene squareScene(const fw::Image* colour = nullptr, float x = 0.0f) {
  TruckRenderer::Scene scene;
  scene.parts.push_back(part(squareModel(colour ? 0 : -1), translation(x, 0, 0)));
  if (colour) scene.parts[0].textures[0].colour = *colour;
  return scene;
}

struct Rendered {
  fw::Image image;
  std::array<int, 3> at(int x, int y) const {
    return {image.texel(x, y, 0), image.texel(x, y, 1), image.texel(x, y, 2)};
  }
};

inline Rendered render(TruckRenderer& renderer, const OrbitCamera& camera,
                       const TruckLighting& lighting = sunOverhead(), bool ground = false) {
  fw::RenderTarget target(kSide, kSide);
  renderer.render(target, camera, lighting, ground);
  return Rendered{target.readBack()};
}

inline void expectColour(const std::array<int, 3>& actual, const std::array<int, 3>& expected,
                         const char* what, int tolerance = 1) {
  for (int c = 0; c < 3; ++c)
    EXPECT_LE(std::abs(actual[c] - expected[c]), tolerance)
        << what << " " << c << ": " << actual[c] << " for " << expected[c];
}

inline const std::array<int, 3> kClear{46, 46, 51};

}  // namespace trucktest
