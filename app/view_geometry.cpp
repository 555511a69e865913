/*
 * Pure arithmetic for the 2D view and the thumbnails: fitting, centring, zooming about the mouse,
 * pan limits and thumbnail size.
 */
#include "app/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace fyapp {

float fitZoom(ViewVec canvas, ViewVec image) {
  // Canvas 800 x 600 and image 1024 x 512 give min(0.78, 1.17) = 0.78, kept within the view's zoom
  // range.
  const float zoom = std::min(canvas.x / image.x, canvas.y / image.y);
  return std::clamp(zoom, kMinViewZoom, kMaxViewZoom);
}

ViewVec centredPan(ViewVec canvas, ViewVec image, float zoom) {
  return {(canvas.x - zoom * image.x) / 2.0f, (canvas.y - zoom * image.y) / 2.0f};
}

ZoomPan zoomAboutPoint(float zoom, ViewVec pan, ViewVec mouse, float wheel) {
  const float newZoom = std::clamp(zoom * std::pow(1.25f, wheel), kMinViewZoom, kMaxViewZoom);
  const float ratio = newZoom / zoom;
  // The image point under the mouse, (mouse - pan) / zoom, is the same before and after the zoom.
  return {newZoom, {mouse.x - (mouse.x - pan.x) * ratio, mouse.y - (mouse.y - pan.y) * ratio}};
}

namespace {

float clampAxis(float pan, float canvas, float displayed) {
  const float keep = std::min(canvas, 0.1f * displayed);
  // The allowed pan is [keep - displayed, canvas - keep]; max keeps the upper bound at least the
  // lower so clamp stays valid. Canvas 800 and displayed 2000 give keep 200 and a pan within
  // [-1800, 600].
  return std::clamp(pan, keep - displayed, std::max(keep - displayed, canvas - keep));
}

}  // namespace

ViewVec clampPan(ViewVec pan, ViewVec canvas, ViewVec displayed) {
  return {clampAxis(pan.x, canvas.x, displayed.x), clampAxis(pan.y, canvas.y, displayed.y)};
}

ViewVec thumbnailSize(int width, int height, float box, float maxWidth) {
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  // A 2:1 map, box 64, maxWidth 100: width 128 is too wide, shrink 0.78, so 100 x 50.
  const float shrink = std::min(1.0f, maxWidth / (aspect * box));
  return {aspect * box * shrink, box * shrink};
}

}  // namespace fyapp
