#pragma once

#include <cstdint>
#include <string>

namespace fw {

// How dark areas of a source are told apart from painted detail.
struct GutterOptions {
  int32_t threshold = 8;              // a texel is dark when its luminance <= this
  double minEnclosedFraction = 0.01;  // enclosed dark areas at least this large are gutter

  // Throws std::invalid_argument "<fn>: ..." for a value out of range.
  void validate(const std::string& fn) const;
};

// The gutter settings of the pipeline.
struct GutterParams {
  bool enabled = false;   // gutter-aware generation
  GutterOptions options;  // detection
  int32_t edgeBand = 1;   // texels the gutter grows into the pieces before filling
};

// What the pipeline measured of a gutter mask.
struct GutterReport {
  double gutterFraction = 0.0;      // gutter texels / all texels
  int64_t boundaryTexels = 0;       // piece texels with a gutter neighbour
  int32_t smallEnclosedCount = 0;   // dark areas kept as painted detail
  int64_t smallEnclosedTexels = 0;  // their texels
  bool userMask = false;            // the mask came from the user
};

inline bool operator==(const GutterOptions& a, const GutterOptions& b) {
  return a.threshold == b.threshold && a.minEnclosedFraction == b.minEnclosedFraction;
}
inline bool operator!=(const GutterOptions& a, const GutterOptions& b) {
  return !(a == b);
}

inline bool operator==(const GutterParams& a, const GutterParams& b) {
  return a.enabled == b.enabled && a.options == b.options && a.edgeBand == b.edgeBand;
}
inline bool operator!=(const GutterParams& a, const GutterParams& b) {
  return !(a == b);
}

}  // namespace fw
