#pragma once

// The arithmetic of the 3D view, kept apart from the widgets so that it is
// tested without a frame.

#include <array>
#include <string>

#include "preview/orbit_camera.h"

class App;

namespace fyapp {

constexpr float kOrbitDegreesPerPixel = 0.4f;
constexpr float kMaxOrbitPitch = 89.0f;
constexpr float kMinOrbitDistance = 0.05f;
constexpr float kMaxOrbitDistance = 100000.0f;

// Dragging by (dx, dy) screen pixels turns the camera; the pitch stops short
// of straight up and down.
void orbitByDrag(OrbitCamera& camera, float dx, float dy);

// Each wheel notch up brings the camera to 0.9 of its distance.
void zoomByWheel(OrbitCamera& camera, float wheel);

// The render target for a canvas of that many screen pixels: its size in
// framebuffer pixels, at least 1 x 1.
std::array<int, 2> previewTargetSize(float width, float height, float scaleX, float scaleY);

// The hint drawn on the canvas for what is (not yet) open; empty when none.
std::string preview3dHint(const App& app);

}  // namespace fyapp
