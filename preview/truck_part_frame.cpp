/*
 * Matrix helpers for placed parts. inverse3x3 inverts the upper-left 3 x 3 of a column-major 4 x 4
 * transform, and truckPartFrame keeps that inverse together with the transform's translation.
 * transformPoint maps model points to world space, transformNormal maps normals to world space
 * through the stored inverse, and toPartFrame maps world points back into the part's frame.
 * Column-major indexing runs throughout: row r, column c sits at 4c + r or 3c + r.
 */
#include "preview/truck_part_frame.h"

#include <cmath>

namespace {

// Element of row r, column c of the upper-left 3 x 3 of a 4 x 4 matrix.
float at4(const std::array<float, 16>& m, int r, int c) {
  // Column-major, so row 1, column 2 is m[9].
  return m[4 * c + r];
}

}  // namespace

std::array<float, 9> inverse3x3(const std::array<float, 16>& m) {
  const float a00 = at4(m, 0, 0), a01 = at4(m, 0, 1), a02 = at4(m, 0, 2);
  const float a10 = at4(m, 1, 0), a11 = at4(m, 1, 1), a12 = at4(m, 1, 2);
  const float a20 = at4(m, 2, 0), a21 = at4(m, 2, 1), a22 = at4(m, 2, 2);
  // c00, c01 and c02 are the cofactors of the first row, and the determinant is expanded along
  // that row.
  const float c00 = a11 * a22 - a12 * a21;
  const float c01 = a12 * a20 - a10 * a22;
  const float c02 = a10 * a21 - a11 * a20;
  const float det = a00 * c00 + a01 * c01 + a02 * c02;
  std::array<float, 9> s{};
  // Negated comparison, so a NaN determinant also takes this branch, since NaN > x is false; s at
  // (r, c) then takes A's (c, r).
  if (!(std::fabs(det) > 1e-20f)) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s[3 * c + r] = at4(m, c, r);
    return s;
  }
  const float k = 1.0f / det;
  // Inverse = adjugate / det; the adjugate is the transposed cofactor matrix.
  const float inv[3][3] = {
      {c00 * k, (a02 * a21 - a01 * a22) * k, (a01 * a12 - a02 * a11) * k},
      {c01 * k, (a00 * a22 - a02 * a20) * k, (a02 * a10 - a00 * a12) * k},
      {c02 * k, (a01 * a20 - a00 * a21) * k, (a00 * a11 - a01 * a10) * k},
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s[3 * c + r] = inv[r][c];
  return s;
}

TruckPartFrame truckPartFrame(const std::array<float, 16>& transform) {
  return TruckPartFrame{inverse3x3(transform), {transform[12], transform[13], transform[14]}};
}

Vec3f transformPoint(const std::array<float, 16>& m, const Vec3f& p) {
  Vec3f out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
  return out;
}

Vec3f transformNormal(const TruckPartFrame& frame, const Vec3f& n) {
  const std::array<float, 9>& s = frame.inverse;
  Vec3f out{};
  // Reads s row-wise, where s[3r + k] is S's (k, r), so the product is S transposed times n, the
  // inverse-transpose that keeps normals perpendicular under non-uniform scale.
  for (int r = 0; r < 3; ++r) out[r] = s[3 * r] * n[0] + s[3 * r + 1] * n[1] + s[3 * r + 2] * n[2];
  const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  if (length > 1e-12f)
    for (float& v : out) v /= length;
  return out;
}

Vec3f toPartFrame(const TruckPartFrame& frame, const Vec3f& p) {
  const std::array<float, 9>& s = frame.inverse;
  const Vec3f d{p[0] - frame.origin[0], p[1] - frame.origin[1], p[2] - frame.origin[2]};
  Vec3f out{};
  // Reads s column-major, so this is S times d, undoing A after the translation is removed.
  for (int r = 0; r < 3; ++r) out[r] = s[r] * d[0] + s[3 + r] * d[1] + s[6 + r] * d[2];
  return out;
}
