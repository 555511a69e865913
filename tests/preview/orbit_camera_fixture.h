#pragma once

#include "preview/orbit_camera.h"

namespace previewtest {

// An orbit camera with every field given.
inline OrbitCamera camera(float yaw, float pitch, float distance, Vec3f target = {0, 0, 0}) {
  OrbitCamera c;
  c.yaw = yaw;
  c.pitch = pitch;
  c.distance = distance;
  for (int k = 0; k < 3; ++k) c.target[k] = target[k];
  return c;
}

}  // namespace previewtest
