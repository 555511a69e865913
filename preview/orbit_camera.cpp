/*
 * Builds the matrices and vectors the previews draw with: the orbit camera's eye, a look-at view,
 * a GL perspective projection and their product, plus the sun direction. previewViewProjection
 * chains previewPlanes, projectionMatrix, viewMatrix and multiplyMatrix; fitCameraToBounds and
 * previewPlanes both size things from halfDiagonal of the same bounds. All matrices are
 * column-major as declared for Mat4f.
 */
#include "preview/orbit_camera.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

float dot(const Vec3f& a, const Vec3f& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

float degreesToRadians(float degrees) {
  return degrees * 3.1415927f / 180.0f;
}

Vec3f orbitEye(const OrbitCamera& camera) {
  const float y = degreesToRadians(camera.yaw);
  const float p = degreesToRadians(camera.pitch);
  const float d = camera.distance;
  return {camera.target[0] + d * (std::sin(y) * std::cos(p)), camera.target[1] + d * std::sin(p),
          camera.target[2] + d * (std::cos(y) * std::cos(p))};
}

Mat4f viewMatrix(const OrbitCamera& camera) {
  const Vec3f eye = orbitEye(camera);
  Vec3f f{camera.target[0] - eye[0], camera.target[1] - eye[1], camera.target[2] - eye[2]};
  const float fLength = std::sqrt(dot(f, f));
  if (fLength > 0.0f)
    f = {f[0] / fLength, f[1] / fLength, f[2] / fLength};
  else
    f = {0.0f, 0.0f, -1.0f};
  // This is f x (0, 1, 0) written out, so the side vector is horizontal and becomes zero when the
  // view is vertical.
  Vec3f s{-f[2], 0.0f, f[0]};
  const float s2 = dot(s, s);
  // Comparing the squared length avoids a sqrt and a division by a near-zero length.
  if (s2 < 1e-12f) {
    s = {1.0f, 0.0f, 0.0f};
  } else {
    const float sLength = std::sqrt(s2);
    s = {s[0] / sLength, s[1] / sLength, s[2] / sLength};
  }
  // With s and f unit and perpendicular, s x f is already unit length and needs no normalising.
  const Vec3f u = cross(s, f);
  // Rows of the rotation are s, u and -f, so each column here holds one component of all three;
  // the last column translates by the eye.
  return {s[0],         u[0],         -f[0],       0.0f,  //
          s[1],         u[1],         -f[1],       0.0f,  //
          s[2],         u[2],         -f[2],       0.0f,  //
          -dot(s, eye), -dot(u, eye), dot(f, eye), 1.0f};
}

float halfDiagonal(const Vec3f& min, const Vec3f& max) {
  const Vec3f half{(max[0] - min[0]) / 2.0f, (max[1] - min[1]) / 2.0f, (max[2] - min[2]) / 2.0f};
  return std::sqrt(dot(half, half));
}

OrbitCamera fitCameraToBounds(const Vec3f& min, const Vec3f& max) {
  // At this distance a sphere of 1.05 r around the target just touches a
  // cone whose tangent is half that of the projection's vertical half-angle.
  const float divisor = std::sin(std::atan(0.5f * std::tan(3.1415927f / 8.0f)));
  OrbitCamera camera;
  camera.yaw = 30.0f;
  camera.pitch = 20.0f;
  for (int k = 0; k < 3; ++k) camera.target[k] = (min[k] + max[k]) / 2.0f;
  // The 0.001 floor keeps the distance positive for an empty or single-point box, giving about
  // 0.0052.
  camera.distance = 1.05f * std::max(0.001f, halfDiagonal(min, max)) / divisor;
  return camera;
}

Mat4f projectionMatrix(float fovYDegrees, float aspect, float zNear, float zFar) {
  if (!(aspect > 0.0f && zNear > 0.0f && zNear < zFar))
    throw std::invalid_argument("projectionMatrix: need aspect > 0 and 0 < zNear < zFar");
  // g is the cotangent of the half angle; for 45 degrees g is about 2.414.
  const float g = 1.0f / std::tan(degreesToRadians(fovYDegrees) * 0.5f);
  Mat4f m{};
  m[0] = g / aspect;
  m[5] = g;
  // These map view-space z = -zNear to NDC -1 and z = -zFar to +1; m[11] makes clip w equal to -z.
  m[10] = (zNear + zFar) / (zNear - zFar);
  m[11] = -1.0f;
  m[14] = 2.0f * zFar * zNear / (zNear - zFar);
  return m;
}

Mat4f multiplyMatrix(const Mat4f& a, const Mat4f& b) {
  Mat4f c{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      // Element (row j, column i) of the product: row j of a (indices j, 4 + j, ...) times column
      // i of b (indices 4i to 4i + 3).
      sum += a[j] * b[4 * i];
      sum += a[4 + j] * b[4 * i + 1];
      sum += a[8 + j] * b[4 * i + 2];
      sum += a[12 + j] * b[4 * i + 3];
      c[4 * i + j] = sum;
    }
  return c;
}

Vec3f lightDirection(float azimuthDegrees, float elevationDegrees) {
  const float a = degreesToRadians(azimuthDegrees);
  const float e = degreesToRadians(elevationDegrees);
  // The y component is negated so a sun above the horizon sends light downwards; elevation 0 gives
  // a horizontal ray.
  return {std::sin(a) * std::cos(e), -std::sin(e), std::cos(a) * std::cos(e)};
}

ViewPlanes previewPlanes(const OrbitCamera& camera, const Vec3f& boundsMin, const Vec3f& boundsMax,
                         bool groundPlane) {
  const float d = std::max(0.0f, camera.distance);
  const float r = halfDiagonal(boundsMin, boundsMax);
  ViewPlanes planes;
  // zNear scales with distance but never drops below 0.01.
  planes.zNear = std::max(0.01f * d, 0.01f);
  planes.zFar = 4.0f * r + d + 10.0f;
  if (groundPlane) planes.zFar += 6.0f * r;
  return planes;
}

Mat4f previewViewProjection(const OrbitCamera& camera, int32_t width, int32_t height,
                            const Vec3f& boundsMin, const Vec3f& boundsMax, bool groundPlane) {
  const ViewPlanes planes = previewPlanes(camera, boundsMin, boundsMax, groundPlane);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  return multiplyMatrix(projectionMatrix(45.0f, aspect, planes.zNear, planes.zFar),
                        viewMatrix(camera));
}
