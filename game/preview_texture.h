#pragma once

#include <optional>

#include "core/image.h"

// One texture as the 3D preview's renderers take it: the colour image (any
// channel count; empty pixels mean no texture), the engine size class, the
// optional "_N" image (red and green the tangent-space normal, blue the
// ambient-occlusion term, alpha the specular mask) and whether the texture
// came from 8-bit RAW art.
struct PreviewTexture {
  fw::Image colour;
  int sizeClass = 0;
  std::optional<fw::Image> normal;
  bool rawArt = false;
};
