/*
 * Plane-tests one batch on the CPU: it is hidden unless the eye's dot product with the face normal
 * exceeds the plane distance, optionally widened by a tolerance.
 */
#include "preview/truck_batch.h"

#include <cmath>

bool batchHiddenByPlane(const TruckBatch& batch, const Vec3f& eyeInPart) {
  if (batch.cullMode != 3 || batch.skipPlaneTest) return false;
  const std::array<float, 4>& p = batch.plane;
  const Vec3f& e = eyeInPart;
  const float t = p[1] * e[1] + p[0] * e[0] + p[2] * e[2];
  float limit = p[3];
  if (batch.planeTolerance)
    limit =
        0.125f * (std::fabs(p[1] * e[1]) + std::fabs(p[0] * e[0]) + std::fabs(p[2] * e[2])) + p[3];
  return !(t > limit);
}
