#pragma once

#include <cstdint>

#include "core/generator_params.h"
#include "core/gutter_params.h"

namespace fw {

// Everything the map pipeline is configured with.
struct PipelineParams {
  NormalUiParams normal;
  AoUiParams ao;
  SpecularUiParams specular;
  DisplacementUiParams displacement;
  bool hexrallyStyle = true;  // the game's style
  GutterParams gutter;

  // Field by field in declaration order, stopping at the first difference;
  // doubles compare as numbers (a NaN is never equal, +0 equals -0).
  friend bool operator==(const PipelineParams& a, const PipelineParams& b) {
    return a.normal == b.normal && a.ao == b.ao && a.specular == b.specular &&
           a.displacement == b.displacement && a.hexrallyStyle == b.hexrallyStyle &&
           a.gutter == b.gutter;
  }
  friend bool operator!=(const PipelineParams& a, const PipelineParams& b) { return !(a == b); }
};

// The pipeline's nodes, in evaluation order.
enum class PipelineNode : int32_t {
  Mask = 0,
  Report = 1,
  Filled = 2,
  Grey = 3,
  Normal = 4,
  Ao = 5,
  Specular = 6,
  SpecularMask = 7,
  Displacement = 8,
};

constexpr int32_t kPipelineNodeCount = 9;

}  // namespace fw
