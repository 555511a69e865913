/*
 * Turns suspension strips into eye-facing quads. stripQuad widens one strip across the view
 * direction. buildStripLists groups strips by group id, widens each one against its group, and
 * appends two triangles per strip to the shock or axle-bar list.
 */
#include "preview/truck_strips.h"

#include <cmath>
#include <map>

namespace fy {

std::array<Vec3f, 4> stripQuad(const TruckStrip& strip, const std::vector<TruckStrip>& group,
                               const Vec3f& eye) {
  const TruckStrip& reference = group.empty() ? strip : group.back();
  // Kind 19 takes the reference strip's a end; any other kind takes its b end.
  const std::array<float, 3>& p = reference.kind == 19 ? reference.a : reference.b;
  const double dx = double{p[0]} - eye[0];
  double dy = 0.0, dz = 0.0;
  if (strip.vertical == 0)
    dy = double{p[1]} - eye[1];
  else
    dz = double{eye[2]} - p[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  double o[3] = {0.0, 0.0, 0.0};
  // An eye exactly at the reference point gives a zero offset, so the quad collapses to a line
  // instead of dividing by zero.
  if (length != 0.0) {
    const double s = strip.halfWidth / length;
    if (strip.vertical == 0) {
      o[0] = -dy * s;
      o[1] = dx * s;
    } else {
      o[0] = dz * s;
      o[2] = dx * s;
    }
  }
  std::array<Vec3f, 4> corners{};
  for (int a = 0; a < 3; ++a) {
    corners[0][a] = static_cast<float>(strip.a[a] + o[a]);
    corners[1][a] = static_cast<float>(strip.a[a] - o[a]);
    corners[2][a] = static_cast<float>(strip.b[a] - o[a]);
    corners[3][a] = static_cast<float>(strip.b[a] + o[a]);
  }
  return corners;
}

}  // namespace fy

namespace {

// UVs run from 4/256 = 0.015625 to 250/256 = 0.9765625, never the texture's full 0..1 range.
constexpr float kLo = 4.0f / 256.0f;
constexpr float kHi = 250.0f / 256.0f;

StripVertex stripVertex(const Vec3f& p, float u, float v) {
  return StripVertex{{p[0], p[1], p[2]}, {u, v}};
}

// Triangles c0 c1 c2 and c0 c2 c3; u runs across the strip from a + o to a - o, and v runs along
// it from a to b.
void appendStrip(const std::array<Vec3f, 4>& c, std::vector<StripVertex>& out) {
  out.push_back(stripVertex(c[0], kLo, kLo));
  out.push_back(stripVertex(c[1], kHi, kLo));
  out.push_back(stripVertex(c[2], kHi, kHi));
  out.push_back(stripVertex(c[0], kLo, kLo));
  out.push_back(stripVertex(c[2], kHi, kHi));
  out.push_back(stripVertex(c[3], kLo, kHi));
}

}  // namespace

StripLists buildStripLists(const std::vector<fy::TruckStrip>& strips, const Vec3f& eye) {
  // std::map orders the groups by ascending id, and push_back keeps scene order within each group.
  std::map<std::int32_t, std::vector<fy::TruckStrip>> groups;
  for (const fy::TruckStrip& strip : strips) groups[strip.group].push_back(strip);
  StripLists lists;
  for (const auto& [id, group] : groups) {
    for (const fy::TruckStrip& strip : group) {
      std::vector<StripVertex>& list = strip.shock ? lists.shocks : lists.axleBars;
      appendStrip(fy::stripQuad(strip, group, eye), list);
    }
  }
  return lists;
}
