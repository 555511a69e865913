#pragma once

#include <array>

#include "preview/orbit_camera.h"

// What a part's transform M gives the truck renderer besides world
// positions: S, the inverse of M's upper-left 3 x 3 A (column-major: row r,
// column c at 3c + r), and the part's origin (M's translation).
struct TruckPartFrame {
  std::array<float, 9> inverse{};
  Vec3f origin{};
};

// A^-1 of the upper-left 3 x 3 of a column-major 4 x 4 matrix, or A
// transposed when |det A| <= 1e-20 (a singular A is not inverted).
std::array<float, 9> inverse3x3(const std::array<float, 16>& m);

TruckPartFrame truckPartFrame(const std::array<float, 16>& transform);

// M x (p, 1).
Vec3f transformPoint(const std::array<float, 16>& m, const Vec3f& p);

// S transposed x n, made unit when longer than 1e-12 (a zero normal stays
// zero). With a singular A this transforms by A itself.
Vec3f transformNormal(const TruckPartFrame& frame, const Vec3f& n);

// S x (p - origin): a world point in the part's model frame.
Vec3f toPartFrame(const TruckPartFrame& frame, const Vec3f& p);
