#pragma once

#include <array>
#include <cstdint>

// Three floats (x, y, z).
using Vec3f = std::array<float, 3>;
// A 4 x 4 matrix in column-major order: row r, column c at index 4c + r, as
// GL takes it without transposition.
using Mat4f = std::array<float, 16>;

// The camera of both 3D previews: it circles a target point. Angles are in
// degrees; yaw 0 puts the eye on the +Z side, positive pitch raises it.
struct OrbitCamera {
  float yaw = 30.0f;
  float pitch = 20.0f;
  float distance = 10.0f;
  float target[3] = {0.0f, 0.0f, 0.0f};
};

// Degrees to radians in single precision.
float degreesToRadians(float degrees);

// The eye position: target + distance x (sin yaw cos pitch, sin pitch,
// cos yaw cos pitch).
Vec3f orbitEye(const OrbitCamera& camera);

// The look-at matrix from the eye to the target with +Y up. A zero-length
// view looks along -Z; looking straight up or down uses side (1, 0, 0).
Mat4f viewMatrix(const OrbitCamera& camera);

// A camera at yaw 30, pitch 20 that frames the box from min to max with a
// margin (every field replaced).
OrbitCamera fitCameraToBounds(const Vec3f& min, const Vec3f& max);

// A GL perspective matrix. Throws std::invalid_argument "projectionMatrix:
// need aspect > 0 and 0 < zNear < zFar" otherwise (NaNs included).
Mat4f projectionMatrix(float fovYDegrees, float aspect, float zNear, float zFar);

// The column-major product a x b.
Mat4f multiplyMatrix(const Mat4f& a, const Mat4f& b);

// The unit direction in which sunlight travels, from the sun's azimuth and
// elevation in degrees (elevation 90 gives (0, -1, 0)).
Vec3f lightDirection(float azimuthDegrees, float elevationDegrees);

// Half the length of the box's diagonal.
float halfDiagonal(const Vec3f& min, const Vec3f& max);

// The near and far planes the renderers use for a frame.
struct ViewPlanes {
  float zNear = 0.0f;
  float zFar = 0.0f;
};

// zNear = max(0.01 d, 0.01) and zFar = 4r + d + 10 (+ 6r with a ground
// plane), with d the camera distance (0 when negative) and r the bounds'
// half diagonal.
ViewPlanes previewPlanes(const OrbitCamera& camera, const Vec3f& boundsMin, const Vec3f& boundsMax,
                         bool groundPlane);

// projection x view for a target of width x height pixels: fovY 45 degrees
// and the planes above. Throws projectionMatrix's error when width / height
// is not above 0 (a zero width, or sizes of opposite signs). A zero height
// gives an infinite aspect and no error, so the renderers skip a target
// without area before they get here.
Mat4f previewViewProjection(const OrbitCamera& camera, int32_t width, int32_t height,
                            const Vec3f& boundsMin, const Vec3f& boundsMax, bool groundPlane);
