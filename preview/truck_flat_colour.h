#pragma once

#include <array>
#include <cstdint>

#include "core/image.h"

// The colour the game gives a glass face whose texture coordinates do not
// vary: a bilinear sample of the texture at (u, v), raw int32 texture
// coordinates with 2^24 = 1.0, worked out in integer arithmetic. Returns
// (R, G, B, coverage) in 0..1: only taps with alpha >= 128 count, and the
// colour is not divided by the coverage. An empty image samples as opaque
// white; an image of fewer than four channels is read as its RGBA form.
// Throws fw::Image::validate's error for a malformed non-empty image.
std::array<float, 4> sampleFlatColour(const fw::Image& image, std::int32_t u, std::int32_t v);
