// TGA: colour-mapped, true-colour and grey, each raw or run-length coded,
// stored from any corner. The bytes present are checked against the size
// the header declares before the pixels are allocated, and a file that
// ends before its last texel is an error, not a picture padded out. The
// alpha is what the texels hold: a TGA 2.0 extension area's attributes type
// is not read, as writers give real alpha type 0 ("no alpha") or 2
// ("undefined, keep"), and alpha that is 0 in every texel is taken for a
// field the writer left empty, as game engines' texture loaders take it.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/image_decoders.h"
#include "core/tga_header.h"

namespace fw {

namespace {

// A run-length packet covers at most this many texels.
constexpr uint64_t kMaxTexelsPerPacket = 128;
constexpr uint8_t kRunBit = 0x80;

[[noreturn]] void truncated() {
  throw std::runtime_error("truncated image data");
}

// Uncompressed: every texel in full. Run-length coded: at least one packet
// (a count byte and one texel) per 128 texels.
bool holdsDeclaredTexels(const TgaHeader& header, size_t size) {
  if (header.texelOffset > size) return false;
  const uint64_t available = size - header.texelOffset;
  const uint64_t texels = uint64_t(header.width) * uint64_t(header.height);
  if (!header.runLength) return available >= texels * header.texelBytes;
  const uint64_t packets = (texels + kMaxTexelsPerPacket - 1) / kMaxTexelsPerPacket;
  return available >= packets * (1 + header.texelBytes);
}

uint8_t fiveBitsTo8(unsigned value) {
  return static_cast<uint8_t>((value & 31) * 255 / 31);
}

// count stored values to values.channels bytes each, red first.
void convertValues(const TgaValues& values, const uint8_t* in, size_t count, uint8_t* out) {
  const size_t channels = static_cast<size_t>(values.channels);
  for (size_t i = 0; i < count; ++i, in += values.bytes, out += channels) {
    switch (values.format) {
      case TgaValueFormat::grey:
      case TgaValueFormat::greyAlpha:
        std::copy_n(in, channels, out);
        break;
      case TgaValueFormat::bgr:
      case TgaValueFormat::bgra:
        std::reverse_copy(in, in + 3, out);
        if (channels == 4) out[3] = in[3];
        break;
      case TgaValueFormat::rgb555:
      case TgaValueFormat::argb1555: {
        const unsigned value = unsigned{in[0]} | unsigned{in[1]} << 8;
        out[0] = fiveBitsTo8(value >> 10);
        out[1] = fiveBitsTo8(value >> 5);
        out[2] = fiveBitsTo8(value);
        if (channels == 4) out[3] = (value & 0x8000) != 0 ? 255 : 0;
        break;
      }
    }
  }
}

// The stored texels row after row in file order, run-length packets undone
// (a packet may run on into the next row).
class StoredRows {
 public:
  StoredRows(const uint8_t* data, size_t size, const TgaHeader& header)
      : next_(data + header.texelOffset),
        end_(data + size),
        texelBytes_(header.texelBytes),
        width_(static_cast<size_t>(header.width)),
        runLength_(header.runLength),
        row_(runLength_ ? width_ * texelBytes_ : 0) {}

  const uint8_t* next() {
    if (!runLength_) return take(width_ * texelBytes_);
    for (size_t x = 0; x < width_; ++x) {
      if (left_ == 0) startPacket();
      const uint8_t* texel = repeated_ != nullptr ? repeated_ : take(texelBytes_);
      std::copy_n(texel, texelBytes_, row_.data() + x * texelBytes_);
      --left_;
    }
    return row_.data();
  }

 private:
  const uint8_t* take(size_t bytes) {
    if (static_cast<size_t>(end_ - next_) < bytes) truncated();
    const uint8_t* taken = next_;
    next_ += bytes;
    return taken;
  }

  void startPacket() {
    const uint8_t count = *take(1);
    left_ = 1 + (count & ~kRunBit);
    repeated_ = (count & kRunBit) != 0 ? take(texelBytes_) : nullptr;
  }

  const uint8_t* next_;
  const uint8_t* end_;
  size_t texelBytes_;
  size_t width_;
  bool runLength_;
  std::vector<uint8_t> row_;
  size_t left_ = 0;
  const uint8_t* repeated_ = nullptr;
};

std::vector<uint8_t> readColourMap(const uint8_t* data, const TgaHeader& header) {
  if (header.mapEntries == 0) throw std::runtime_error("bad palette");
  std::vector<uint8_t> entries(size_t{header.mapEntries} *
                               static_cast<size_t>(header.values.channels));
  convertValues(header.values, data + header.mapOffset, header.mapEntries, entries.data());
  return entries;
}

// Indices outside the map take its first entry.
void lookUpRow(const TgaHeader& header, const std::vector<uint8_t>& map, const uint8_t* indices,
               uint8_t* out) {
  const size_t channels = static_cast<size_t>(header.values.channels);
  for (int32_t x = 0; x < header.width; ++x, indices += header.texelBytes, out += channels) {
    const uint32_t index = header.texelBytes == 1 ? indices[0] : indices[0] | indices[1] << 8;
    const uint32_t entry = index - header.mapFirstIndex;
    const size_t start = entry < header.mapEntries ? entry * channels : 0;
    std::copy_n(map.data() + start, channels, out);
  }
}

// The image without its alpha when every texel's alpha is 0 (one above 0
// keeps the channel): the file is opaque, not wholly transparent.
Image withoutEmptyAlpha(Image image) {
  const size_t channels = static_cast<size_t>(image.channels);
  if (channels != 2 && channels != 4) return image;
  const PixelBytes& pixels = image.pixels;
  for (size_t i = channels - 1; i < pixels.size(); i += channels)
    if (pixels[i] != 0) return image;
  return withChannels(image, image.channels - 1);
}

void mirrorRow(uint8_t* row, size_t width, size_t channels) {
  for (size_t left = 0, right = width - 1; left < right; ++left, --right)
    std::swap_ranges(row + left * channels, row + (left + 1) * channels, row + right * channels);
}

}  // namespace

Image decodeTga(const uint8_t* data, size_t size) {
  const TgaHeader header = readTgaHeader(data, size);
  checkDecodedSize(header.width, header.height);
  if (!holdsDeclaredTexels(header, size)) truncated();
  const std::vector<uint8_t> map =
      header.colourMapped ? readColourMap(data, header) : std::vector<uint8_t>();
  const size_t width = static_cast<size_t>(header.width);
  const size_t channels = static_cast<size_t>(header.values.channels);
  const size_t rowBytes = width * channels;
  // Every row is written below, so the buffer is not zero-filled first.
  PixelBytes pixels(rowBytes * static_cast<size_t>(header.height));
  StoredRows rows(data, size, header);
  for (int32_t y = 0; y < header.height; ++y) {
    const int32_t top = header.topToBottom ? y : header.height - 1 - y;
    uint8_t* out = pixels.data() + static_cast<size_t>(top) * rowBytes;
    const uint8_t* stored = rows.next();
    if (header.colourMapped)
      lookUpRow(header, map, stored, out);
    else
      convertValues(header.values, stored, width, out);
    if (header.rightToLeft) mirrorRow(out, width, channels);
  }
  return withoutEmptyAlpha(
      imageFromPixels(header.width, header.height, header.values.channels, std::move(pixels)));
}

}  // namespace fw
