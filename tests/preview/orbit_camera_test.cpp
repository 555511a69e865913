/*
 * Checks the camera maths the preview renderers share: the default camera, the eye placed around a
 * target by yaw, pitch and distance, the view matrix and its fallbacks, fitting a box, the GL
 * perspective matrix and its argument checks, matrix products, the sun's light direction, and the
 * near and far planes. Matrices are 16 floats in column-major order, so a translation sits in
 * elements 12 to 14.
 */
#include "preview/orbit_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tests/message_of.h"
#include "tests/preview/orbit_camera_fixture.h"

namespace {

using previewtest::camera;

void expectNear(const Vec3f& actual, const Vec3f& expected, float tolerance = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

void expectMatrix(const Mat4f& actual, const Mat4f& expected, float tolerance = 1e-5f) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "element " << k;
}

// Applies m to the point with w = 1, reading m column by column: result j = m[j] x + m[4 + j] y +
// m[8 + j] z + m[12 + j]. The w row is dropped, so the result is only meaningful for affine
// matrices such as a view matrix.
Vec3f transformPoint(const Mat4f& m, const Vec3f& p) {
  Vec3f r{};
  for (int j = 0; j < 3; ++j) r[j] = m[j] * p[0] + m[4 + j] * p[1] + m[8 + j] * p[2] + m[12 + j];
  return r;
}

TEST(OrbitCamera, StartsAtTheAppDefaults) {
  const OrbitCamera c;
  EXPECT_EQ(c.yaw, 30.0f);
  EXPECT_EQ(c.pitch, 20.0f);
  EXPECT_EQ(c.distance, 10.0f);
  EXPECT_EQ(c.target[0], 0.0f);
  EXPECT_EQ(c.target[1], 0.0f);
  EXPECT_EQ(c.target[2], 0.0f);
}

TEST(OrbitCamera, EyeCirclesTheTarget) {
  struct Case {
    OrbitCamera camera;
    Vec3f eye;
  };
  // The eye is target + distance × (sin yaw cos pitch, sin pitch, cos yaw cos pitch): yaw 30 and
  // pitch 20 give 10 × (0.5 × 0.9397, 0.3420, 0.8660 × 0.9397) = (4.698, 3.420, 8.138). A negative
  // distance puts the eye on the far side of the target.
  const Case cases[] = {
      {camera(0, 0, 10), {0, 0, 10}},            // yaw 0: on the +Z side
      {camera(90, 0, 2, {1, 2, 3}), {3, 2, 3}},  // yaw 90: on the +X side
      {camera(0, 90, 5), {0, 5, 0}},             // pitch raises the eye
      {camera(30, 20, 10), {4.6984631f, 3.4202014f, 8.1379768f}},
      {camera(0, 0, -4), {0, 0, -4}},  // through the target
  };
  for (const Case& c : cases) expectNear(orbitEye(c.camera), c.eye);
}

TEST(OrbitCamera, ViewMatrixMovesTheEyeToTheOriginLookingDownMinusZ) {
  // Yaw 0 and pitch 0 need no rotation, so the matrix is the identity with the eye's z of 10 moved
  // out through element 14.
  expectMatrix(viewMatrix(camera(0, 0, 10)), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1});
  const OrbitCamera oblique = camera(30, 20, 10, {1, 2, 3});
  const Mat4f v = viewMatrix(oblique);
  expectNear(transformPoint(v, {1, 2, 3}), {0, 0, -10}, 1e-4f);
  expectNear(transformPoint(v, orbitEye(oblique)), {0, 0, 0}, 1e-4f);
  // Side vector horizontal, up vector with a positive Y.
  EXPECT_NEAR(v[4], 0.0f, 1e-6f);
  EXPECT_GT(v[5], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(v[7], 0.0f);
  EXPECT_EQ(v[11], 0.0f);
  EXPECT_EQ(v[15], 1.0f);
}

TEST(OrbitCamera, DegenerateViewsFallBackToFixedAxes) {
  // Eye on the target: looks along -Z with side (1, 0, 0).
  expectMatrix(viewMatrix(camera(45, 10, 0, {1, 2, 3})),
               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1});
  // Straight down from above: side (1, 0, 0), forward (0, -1, 0), up (0, 0, -1).
  const Mat4f down = viewMatrix(camera(0, 90, 5));
  // The rotation rows, read from elements 0/4/8, 1/5/9 and 2/6/10, are side, up and minus forward:
  // (1, 0, 0), (0, 0, -1) and (0, 1, 0); the eye at (0, 5, 0) gives the translation (0, 0, -5).
  expectMatrix(down, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -5, 1}, 1e-5f);
  // Straight up from below.
  const Mat4f up = viewMatrix(camera(0, -90, 5));
  EXPECT_EQ(up[0], 1.0f);
  EXPECT_EQ(up[4], 0.0f);
  EXPECT_EQ(up[8], 0.0f);
  for (float e : up) EXPECT_FALSE(std::isnan(e));
}

TEST(OrbitCamera, FitFramesTheBox) {
  struct Case {
    Vec3f min, max;
    Vec3f target;
    float distance;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0051774f},         // empty bounds
      {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, 0.0051774f},         // a single point
      {{0, 0, 0}, {256, 0, 256}, {128, 0, 128}, 937.2157f},  // the terrain patch
      {{-1, -2, -3}, {1, 2, 3}, {0, 0, 0}, 19.372566f},      // r = sqrt(14)
  };
  for (const Case& c : cases) {
    OrbitCamera fitted = camera(-70, 80, -3, {9, 9, 9});
    fitted = fitCameraToBounds(c.min, c.max);
    EXPECT_EQ(fitted.yaw, 30.0f);
    EXPECT_EQ(fitted.pitch, 20.0f);
    expectNear({fitted.target[0], fitted.target[1], fitted.target[2]}, c.target);
    // Distance grows with the box's half diagonal at a fixed ratio: 937.2157 / 181.01934 and
    // 19.372566 / sqrt(14) both come to about 5.177. An empty box or a single point still gets a
    // small positive distance.
    EXPECT_NEAR(fitted.distance, c.distance, c.distance * 1e-4f);
  }
  EXPECT_NEAR(halfDiagonal({0, 0, 0}, {256, 0, 256}), 181.01934f, 1e-3f);
}

TEST(OrbitCamera, ProjectionMatrixIsAGlPerspective) {
  Mat4f expected{};
  expected[0] = 1.2071068f;  // g / aspect, g = 1 / tan(22.5 degrees)
  expected[5] = 2.4142137f;
  // Element 10 is (far + near) / (near - far) and element 14 is 2 far near / (near - far); the -1
  // in element 11 copies -z into w.
  expected[10] = -101.0f / 99.0f;
  expected[11] = -1.0f;
  expected[14] = -200.0f / 99.0f;
  expectMatrix(projectionMatrix(45, 2, 1, 100), expected);
  EXPECT_EQ(projectionMatrix(45, 2, 1, 100)[15], 0.0f);
}

TEST(OrbitCamera, ProjectionMatrixRefusesBadArguments) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each row is aspect, zNear, zFar: a zero or negative aspect, zNear equal to or above zFar, a
  // zero or negative zNear, and a NaN in each slot, which must fail the checks as well.
  const float bad[][3] = {{0, 1, 10}, {-1, 1, 10},  {1, 1, 1},    {1, 0, 10}, {1, -1, 10},
                          {1, 10, 1}, {nan, 1, 10}, {1, nan, 10}, {1, 1, nan}};
  for (const auto& b : bad)
    EXPECT_EQ(
        fwtest::messageOf<std::invalid_argument>([&] { projectionMatrix(45, b[0], b[1], b[2]); }),
        "projectionMatrix: need aspect > 0 and 0 < zNear < zFar")
        << b[0] << " " << b[1] << " " << b[2];
}

TEST(OrbitCamera, MultiplyMatrixAppliesTheRightFactorFirst) {
  const Mat4f translate{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const Mat4f scale{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  // multiplyMatrix(a, b) applies b first: scaling and then translating leaves the offset at (1, 2,
  // 3), while translating and then scaling scales it to (2, 6, 12).
  expectMatrix(multiplyMatrix(translate, scale), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
  expectMatrix(multiplyMatrix(scale, translate), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1});
}

TEST(OrbitCamera, LightDirectionPointsFromTheSunIntoTheScene) {
  struct Case {
    float azimuth, elevation;
    Vec3f direction;
  };
  // Sunlight travels along (sin a cos e, -sin e, cos a cos e): azimuth 180 and elevation 30 give
  // (0, -0.5, -0.866).
  const Case cases[] = {
      {0, 90, {0, -1, 0}},
      {0, 0, {0, 0, 1}},
      {90, 0, {1, 0, 0}},
      {45, 45, {0.5f, -0.70710677f, 0.5f}},
      {180, 30, {0, -0.5f, -0.8660254f}},
  };
  for (const Case& c : cases) expectNear(lightDirection(c.azimuth, c.elevation), c.direction);
}

TEST(OrbitCamera, PlanesFollowTheDistanceAndTheBounds) {
  struct Case {
    float distance;
    Vec3f min, max;
    bool ground;
    float zNear, zFar;
  };
  // The cases fit zNear = distance / 100 with a floor of 0.01, and zFar = distance + 10 + 4 × the
  // half diagonal, or 10 × it with the ground. For example, 100 + 10 + 4 × 181.019 = 834.077.
  const Case cases[] = {
      {10, {0, 0, 0}, {0, 0, 0}, false, 0.1f, 20.0f},
      {0.5f, {0, 0, 0}, {0, 0, 0}, false, 0.01f, 10.5f},
      {-5, {0, 0, 0}, {0, 0, 0}, false, 0.01f, 10.0f},  // negative distance counts as 0
      {100, {0, 0, 0}, {256, 0, 256}, false, 1.0f, 834.07736f},
      {100, {0, 0, 0}, {256, 0, 256}, true, 1.0f, 1920.1934f},
  };
  for (const Case& c : cases) {
    const ViewPlanes planes = previewPlanes(camera(0, 0, c.distance), c.min, c.max, c.ground);
    EXPECT_NEAR(planes.zNear, c.zNear, 1e-6f);
    EXPECT_NEAR(planes.zFar, c.zFar, 1e-3f);
  }
  const Mat4f viewProj =
      previewViewProjection(camera(0, 0, 10), 200, 100, {0, 0, 0}, {0, 0, 0}, false);
  expectMatrix(viewProj,
               multiplyMatrix(projectionMatrix(45, 2, 0.1f, 20), viewMatrix(camera(0, 0, 10))));
}

// The renderers skip targets without area first; on its own a zero width
// fails the aspect test while a zero height gives an infinite aspect.
TEST(OrbitCamera, ViewProjectionRefusesAZeroWidthButNotAZeroHeight) {
  EXPECT_THROW(previewViewProjection(camera(0, 0, 10), 0, 100, {0, 0, 0}, {0, 0, 0}, false),
               std::invalid_argument);
  EXPECT_THROW(previewViewProjection(camera(0, 0, 10), -100, 100, {0, 0, 0}, {0, 0, 0}, false),
               std::invalid_argument);
  const Mat4f flat = previewViewProjection(camera(0, 0, 10), 100, 0, {0, 0, 0}, {0, 0, 0}, false);
  // A zero height makes the aspect infinite, so element 0, g / aspect, comes out 0.
  EXPECT_EQ(flat[0], 0.0f);
}

}  // namespace
