#pragma once

// The 18-byte header of a TGA file and what it says of the bytes after it:
// where the colour map and the texels start, how a texel is stored and in
// which order the texels run.

#include <cstddef>
#include <cstdint>

namespace fw {

// How one stored value (a texel, or an entry of the colour map) becomes
// channels: grey, grey and alpha, 5 bits per colour with or without the
// attribute bit as alpha, or 8 bits per colour in blue, green, red order
// with or without alpha after them.
enum class TgaValueFormat { grey, greyAlpha, rgb555, argb1555, bgr, bgra };

struct TgaValues {
  TgaValueFormat format = TgaValueFormat::grey;
  uint32_t bytes = 1;    // stored bytes of one value
  int32_t channels = 1;  // channels it decodes to
};

struct TgaHeader {
  int32_t width = 0;
  int32_t height = 0;
  bool runLength = false;
  bool rightToLeft = false;
  bool topToBottom = false;
  // Colour-mapped: each texel is a little-endian index of texelBytes bytes
  // into the map's entries, which hold the values.
  bool colourMapped = false;
  uint32_t texelBytes = 1;
  TgaValues values;
  uint32_t mapFirstIndex = 0;
  uint32_t mapEntries = 0;
  uint64_t mapOffset = 0;
  // Where the texels start: after the header, the identifier and the colour
  // map, which true-colour and grey files may carry for other programs.
  uint64_t texelOffset = 0;
};

// Throws std::runtime_error "unknown image type" for a header of no TGA
// kind decoded here. A file shorter than a header reads as if padded with
// zeros; the caller checks the bytes present against texelOffset.
TgaHeader readTgaHeader(const uint8_t* data, size_t size);

}  // namespace fw
