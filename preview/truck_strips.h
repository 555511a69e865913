#pragma once

#include <array>
#include <vector>

#include "game/truck_scene.h"
#include "preview/orbit_camera.h"

namespace fy {

// The four corners of a suspension strip widened towards the eye: P0 = a + o,
// P1 = a - o, P2 = b - o, P3 = b + o. The offset o of length halfWidth is
// taken across the line from the eye to a reference point of the strip's
// group (its last strip, or the strip itself for an empty group), in the XY
// plane for axle bars and in the XZ plane for shocks. Worked out in double
// precision.
std::array<Vec3f, 4> stripQuad(const TruckStrip& strip, const std::vector<TruckStrip>& group,
                               const Vec3f& eye);

}  // namespace fy

// One vertex of the strip buffer: 5 floats, 20 bytes.
struct StripVertex {
  float position[3];
  float uv[2];
};
static_assert(sizeof(StripVertex) == 20, "StripVertex is 5 tightly packed floats");

// The two triangles of every strip, groups in ascending order and the strips
// of a group in scene order, split into axle bars and shocks.
struct StripLists {
  std::vector<StripVertex> axleBars;
  std::vector<StripVertex> shocks;
};

StripLists buildStripLists(const std::vector<fy::TruckStrip>& strips, const Vec3f& eye);
