#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/gutter_params.h"
#include "core/image.h"

namespace fw {

// A gutter mask is an RGBA image whose red channel says piece (>= 128) or
// gutter (< 128); every mask made here holds 255 or 0 in R, G and B and 255
// in alpha.

struct DarkComponent {
  int64_t count = 0;           // texels
  bool touchesBorder = false;  // some texel lies in the first or last row or column
};

// 4-connected areas of dark texels. labels holds one entry per texel,
// row-major: -1 for a texel that is not dark, else its component's index.
struct DarkComponents {
  std::vector<int32_t> labels;
  std::vector<DarkComponent> components;  // in the order they were found
};

// Dark means red channel <= threshold.
DarkComponents darkComponents(const Image& luminance, int32_t threshold);

// Dark areas that touch the border, or that cover at least
// minEnclosedFraction of the image, become gutter.
Image detectGutters(const Image& source, const GutterOptions& options);

// A user-supplied mask: by alpha when any texel is translucent, else by
// luminance.
Image maskFromImage(const Image& userMask);

// Grows the gutter by `texels` (0..64) in a square window; pieces that would
// vanish are kept whole.
Image expandGutters(const Image& mask, int32_t texels);

// Gives every gutter texel the colour of its nearest piece texel.
Image fillGutters(const Image& source, const Image& mask);

GutterReport analyseGutters(const Image& mask, bool userMaskSupplied, const Image& source,
                            const GutterOptions& options);

// The user-facing warnings about a report.
std::vector<std::string> gutterWarnings(const GutterReport& report, bool gutterAware);

}  // namespace fw
