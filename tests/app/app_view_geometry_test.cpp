/*
 * The 2D view's arithmetic, checked on worked numbers without a frame: a fit zoom clamped to the
 * range 0.125 to 16, the pan that centres an image, a wheel zoom that keeps the point under the
 * mouse fixed, a pan clamp that keeps part of the image on screen, and thumbnail sizes.
 */
#include <gtest/gtest.h>

#include "app/view_geometry.h"

namespace {

using fyapp::ViewVec;

// 600/4096 lies inside the range, so it is kept. An 8-pixel image would fit at 75, so it stops at
// 16. 10/100000 stops at 0.125.
TEST(ViewGeometry, FitIsClampedToTheZoomRange) {
  EXPECT_NEAR(fyapp::fitZoom({600, 600}, {4096, 64}), 600.0f / 4096.0f, 1e-6);
  EXPECT_FLOAT_EQ(fyapp::fitZoom({600, 600}, {8, 8}), 16.0f);
  EXPECT_FLOAT_EQ(fyapp::fitZoom({10, 10}, {100000, 100000}), 0.125f);
}

// (600 − 100 × 2) / 2 = 200 and (400 − 50 × 2) / 2 = 150.
TEST(ViewGeometry, CentredPan) {
  const ViewVec pan = fyapp::centredPan({600, 400}, {100, 50}, 2.0f);
  EXPECT_FLOAT_EQ(pan.x, 200.0f);
  EXPECT_FLOAT_EQ(pan.y, 150.0f);
}

// One notch multiplies the zoom by 1.25 and moves the pan so that the image point under the mouse
// stays put. At zoom 16 further notches change nothing.
TEST(ViewGeometry, WheelZoomKeepsThePointUnderTheMouse) {
  const ViewVec mouse{300, 200};
  const fyapp::ZoomPan z = fyapp::zoomAboutPoint(1.0f, {100, 50}, mouse, 1.0f);
  EXPECT_FLOAT_EQ(z.zoom, 1.25f);
  // The image point under the mouse before and after.
  EXPECT_FLOAT_EQ((mouse.x - 100) / 1.0f, (mouse.x - z.pan.x) / z.zoom);
  EXPECT_FLOAT_EQ((mouse.y - 50) / 1.0f, (mouse.y - z.pan.y) / z.zoom);
  EXPECT_FLOAT_EQ(fyapp::zoomAboutPoint(16.0f, {0, 0}, mouse, 3.0f).zoom, 16.0f);
}

TEST(ViewGeometry, PanKeepsPartOfTheImageOnScreen) {
  // Zoom 16 on a 64-pixel map dragged far right: min(600, 10 % of 1024) stays.
  const ViewVec pan = fyapp::clampPan({5000, -5000}, {600, 600}, {1024, 1024});
  EXPECT_FLOAT_EQ(pan.x, 600.0f - 102.4f);
  EXPECT_FLOAT_EQ(pan.y, 102.4f - 1024.0f);
  // A 100-pixel image keeps 10 of its pixels on screen, so x = 10 − 100. A y that is already in
  // bounds stays at 50.
  const ViewVec small = fyapp::clampPan({-500, 50}, {600, 600}, {100, 100});
  EXPECT_FLOAT_EQ(small.x, 10.0f - 100.0f);
  EXPECT_FLOAT_EQ(small.y, 50.0f);
}

// A 4096 × 64 image is limited by the maximum of 256, giving 256 × 4. A zero-sized image falls
// back to 128.
TEST(ViewGeometry, ThumbnailSizes) {
  const ViewVec square = fyapp::thumbnailSize(512, 512, 128, 256);
  EXPECT_FLOAT_EQ(square.x, 128.0f);
  EXPECT_FLOAT_EQ(square.y, 128.0f);
  const ViewVec wide = fyapp::thumbnailSize(4096, 64, 128, 256);
  EXPECT_FLOAT_EQ(wide.x, 256.0f);
  EXPECT_FLOAT_EQ(wide.y, 4.0f);
  const ViewVec none = fyapp::thumbnailSize(0, 0, 128, 256);
  EXPECT_FLOAT_EQ(none.x, 128.0f);
}

}  // namespace
