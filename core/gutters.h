#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/gutter_params.h"
#include "core/image.h"
#include "core/piece_mask.h"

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

// What the map pipeline keeps of a mask: the mask as bits, the figures of
// analyseGutters that come from the mask alone, and, for a detected mask,
// the small enclosed dark areas, found in the same walk over the source's
// luminance (0 for a user mask).
struct GutterDetection {
  PieceMask mask;
  double gutterFraction = 0;
  int64_t boundaryTexels = 0;
  int32_t smallEnclosedCount = 0;
  int64_t smallEnclosedTexels = 0;
};

// detectGutters with what analyseGutters would count of the same source
// and options; checks and throws as detectGutters does.
GutterDetection detectGutterMask(const Image& source, const GutterOptions& options);
// The same with the source's luminanceBytes given.
GutterDetection detectGutterMask(const Image& source, const PixelBytes& luminance,
                                 const GutterOptions& options);

// maskFromImage as bits, with its figures; checks and throws as
// maskFromImage does.
GutterDetection userGutterMask(const Image& userMask);

// analyseGutters of a mask made here, without reading the mask or the
// source again. Checks the options as analyseGutters does.
GutterReport reportGutters(const GutterDetection& detection, bool userMaskSupplied,
                           const GutterOptions& options);

// fillGutters(source, expandGutters(mask image, texels)) without making
// either mask image; throws as those two do.
Image fillExpandedGutters(const Image& source, const PieceMask& mask, int32_t texels);

// The user-facing warnings about a report.
std::vector<std::string> gutterWarnings(const GutterReport& report, bool gutterAware);

}  // namespace fw
