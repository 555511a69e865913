#pragma once

#include <cstdint>

namespace fw {

// User-facing settings of the four map generators. The defaults are the
// pipeline's defaults; presets, the command line and the editor all start
// from them.

struct NormalUiParams {
  double strength = 2.5;      // finite and > 0
  double level = 7.0;         // z of the normal is (2^level + 1) / strength
  int32_t blurSharp = 0;      // < 0 blur, > 0 sharpen
  int32_t filter = 0;         // 0 Sobel, any other value Scharr
  bool invertR = false;       // negate the x slope
  bool invertG = false;       // negate the y slope
  bool invertHeight = false;  // negate both slopes
  bool remapZ = false;        // store z as z * 0.5 + 0.5
  int32_t heightSource = 0;   // 0 red channel, 1 luminance
};

struct AoUiParams {
  double strength = 0.5;  // finite
  double mean = 1.0;      // height at which the map is brightest; finite
  double range = 1.0;     // distance from the mean where it reaches 0; > 0
  int32_t blurSharp = 0;
  bool invert = false;
};

struct SpecularUiParams {
  double strength = 1.0;  // finite
  double mean = 1.0;      // finite
  double range = 1.0;     // finite and > 0
  int32_t falloff = 1;    // 0 hard step, 1 linear, 2 square root
  bool invert = false;
};

struct DisplacementUiParams {
  double contrast = -0.5;  // finite and < 1
  int32_t blurSharp = 0;
  bool invert = false;
};

// Field-by-field equality in declaration order; doubles compare as numbers,
// so a NaN never equals anything and +0 equals -0.
inline bool operator==(const NormalUiParams& a, const NormalUiParams& b) {
  return a.strength == b.strength && a.level == b.level && a.blurSharp == b.blurSharp &&
         a.filter == b.filter && a.invertR == b.invertR && a.invertG == b.invertG &&
         a.invertHeight == b.invertHeight && a.remapZ == b.remapZ &&
         a.heightSource == b.heightSource;
}
inline bool operator!=(const NormalUiParams& a, const NormalUiParams& b) {
  return !(a == b);
}

inline bool operator==(const AoUiParams& a, const AoUiParams& b) {
  return a.strength == b.strength && a.mean == b.mean && a.range == b.range &&
         a.blurSharp == b.blurSharp && a.invert == b.invert;
}
inline bool operator!=(const AoUiParams& a, const AoUiParams& b) {
  return !(a == b);
}

inline bool operator==(const SpecularUiParams& a, const SpecularUiParams& b) {
  return a.strength == b.strength && a.mean == b.mean && a.range == b.range &&
         a.falloff == b.falloff && a.invert == b.invert;
}
inline bool operator!=(const SpecularUiParams& a, const SpecularUiParams& b) {
  return !(a == b);
}

inline bool operator==(const DisplacementUiParams& a, const DisplacementUiParams& b) {
  return a.contrast == b.contrast && a.blurSharp == b.blurSharp && a.invert == b.invert;
}
inline bool operator!=(const DisplacementUiParams& a, const DisplacementUiParams& b) {
  return !(a == b);
}

}  // namespace fw
