#pragma once

#include <array>
#include <cstddef>

#include "game/bin_model.h"
#include "preview/orbit_camera.h"

// One draw call of the truck renderer: a run of triangles of one part that
// share texture, culling, cutout test and material.
struct TruckBatch {
  std::size_t part = 0;
  int textureIndex = -1;  // -1: untextured
  // 0 none, 1 back faces culled (counter-clockwise front), 2 back faces
  // culled (clockwise front), 3 tested on the CPU against the face plane.
  int cullMode = 0;
  bool cutout = false;
  fy::MaterialBlock material;
  bool hasMaterial = false;
  // 0 opaque, 1 cutout, 2 blended after all others, 3 blended where it
  // stands, 4 flat colour (glass), blended where it stands.
  int drawClass = 0;
  std::array<float, 3> flatColour{};
  float flatAlpha = 1.0f;
  int firstVertex = 0;
  int vertexCount = 0;
  std::array<float, 4> plane{};  // face normal and plane distance, for cullMode 3
  bool planeTolerance = false;
  bool skipPlaneTest = false;
  bool additive = false;
};

// Whether a cullMode 3 batch faces away from the eye (given in the part's
// model frame) and is skipped: n.e <= d, or with planeTolerance
// n.e <= d + 0.125 (|n.x e.x| + |n.y e.y| + |n.z e.z|). A NaN skips; a batch
// with skipPlaneTest or another cull mode is never skipped.
bool batchHiddenByPlane(const TruckBatch& batch, const Vec3f& eyeInPart);
