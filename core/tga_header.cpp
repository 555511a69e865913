/*
 * Parses the fixed 18-byte TGA header into a TgaHeader. The bytes are copied into a zeroed local
 * buffer, so short input reads as zeros; map and image types outside those handled, and zero
 * sides, throw through unknownType. The value format comes from valuesOf, fed the map entries' bit
 * depth for colour-mapped images and the texels' depth otherwise; the map and texel offsets are
 * then summed from the id length and map size.
 */
#include "core/tga_header.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace fw {

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kRunLengthType = 8;
constexpr uint8_t kRightToLeftBit = 0x10;
constexpr uint8_t kTopToBottomBit = 0x20;
constexpr uint8_t kAlphaBitsMask = 0x0f;

enum ImageType : uint8_t { kColourMapped = 1, kTrueColour = 2, kGrey = 3 };

uint32_t le16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

uint32_t bytesFor(uint32_t bits) {
  return (bits + 7) / 8;
}

// 16 bits are grey and alpha in a grey image; elsewhere 5 bits per colour
// and the attribute bit, which is alpha when the descriptor counts alpha bits.
std::optional<TgaValues> valuesOf(uint32_t bits, bool grey, bool alpha) {
  switch (bits) {
    case 8:
      return TgaValues{TgaValueFormat::grey, 1, 1};
    case 15:
      return TgaValues{TgaValueFormat::rgb555, 2, 3};
    case 16:
      if (grey) return TgaValues{TgaValueFormat::greyAlpha, 2, 2};
      if (alpha) return TgaValues{TgaValueFormat::argb1555, 2, 4};
      return TgaValues{TgaValueFormat::rgb555, 2, 3};
    case 24:
      return TgaValues{TgaValueFormat::bgr, 3, 3};
    case 32:
      return TgaValues{TgaValueFormat::bgra, 4, 4};
    default:
      return std::nullopt;
  }
}

[[noreturn]] void unknownType() {
  throw std::runtime_error("unknown image type");
}

}  // namespace

TgaHeader readTgaHeader(const uint8_t* data, size_t size) {
  uint8_t h[kHeaderBytes] = {};
  std::copy_n(data, std::min(size, kHeaderBytes), h);
  const uint8_t mapType = h[1];
  // Masking off the run-length bit folds types 9, 10 and 11 onto 1, 2 and 3; runLength keeps the
  // bit, so type 10 reads as true colour with runLength set.
  const int imageType = h[2] & ~kRunLengthType;
  if (mapType > 1) unknownType();
  if (imageType != kColourMapped && imageType != kTrueColour && imageType != kGrey) unknownType();
  TgaHeader header;
  header.colourMapped = imageType == kColourMapped;
  // A colour-mapped image must carry a map.
  if (header.colourMapped && mapType == 0) unknownType();
  header.runLength = (h[2] & kRunLengthType) != 0;
  header.width = static_cast<int32_t>(le16(h + 12));
  header.height = static_cast<int32_t>(le16(h + 14));
  if (header.width == 0 || header.height == 0) unknownType();
  const uint32_t texelBits = h[16];
  const uint32_t entryBits = h[7];
  const uint8_t descriptor = h[17];
  const bool alpha = (descriptor & kAlphaBitsMask) != 0;
  header.rightToLeft = (descriptor & kRightToLeftBit) != 0;
  header.topToBottom = (descriptor & kTopToBottomBit) != 0;
  // Rounds bits up to whole bytes: 15 bits take 2.
  header.texelBytes = bytesFor(texelBits);
  const std::optional<TgaValues> values = header.colourMapped
                                              ? valuesOf(entryBits, false, alpha)
                                              : valuesOf(texelBits, imageType == kGrey, alpha);
  // Colour-mapped texels are indexes, which are read only as 1 or 2 bytes.
  if (!values || (header.colourMapped && texelBits != 8 && texelBits != 16)) unknownType();
  header.values = *values;
  header.mapFirstIndex = le16(h + 3);
  // Without a map, the length field is ignored so nothing is skipped for it.
  header.mapEntries = mapType == 1 ? le16(h + 5) : 0;
  header.mapOffset = kHeaderBytes + uint64_t{h[0]};
  // A true-colour or grey file's map is skipped too: 2 entries of 16 bits after no id put texels
  // at 18 + 2 * 2 = 22.
  header.texelOffset = header.mapOffset + uint64_t{header.mapEntries} * bytesFor(entryBits);
  return header;
}

}  // namespace fw
