#pragma once

// The arithmetic of the 2D view and the thumbnail strip, kept apart from
// the widgets so that it is tested without a frame. Sizes and positions are
// in screen pixels; pan is the offset of the image's top-left corner from
// the canvas's.

namespace fyapp {

struct ViewVec {
  float x = 0.0f;
  float y = 0.0f;
};

constexpr float kMinViewZoom = 0.125f;
constexpr float kMaxViewZoom = 16.0f;

// The zoom that shows the whole image in the canvas.
float fitZoom(ViewVec canvas, ViewVec image);

// The pan that centres the image at the zoom.
ViewVec centredPan(ViewVec canvas, ViewVec image, float zoom);

struct ZoomPan {
  float zoom;
  ViewVec pan;
};
// One wheel step of 1.25 per notch about the mouse (relative to the
// canvas), so that the point under the mouse stays put.
ZoomPan zoomAboutPoint(float zoom, ViewVec pan, ViewVec mouse, float wheel);

// Keeps at least min(canvas, 10 % of the displayed size) of the image
// inside the canvas on each axis.
ViewVec clampPan(ViewVec pan, ViewVec canvas, ViewVec displayed);

// The thumbnail of a map of that size: at most `box` high and
// `maxWidth` wide, with the map's aspect.
ViewVec thumbnailSize(int width, int height, float box, float maxWidth);

}  // namespace fyapp
