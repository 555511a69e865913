// PNG through libspng, decoded to 8-bit RGBA with transparency applied and
// then narrowed to the file's own channel count.
#include <spng.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "core/image_decoders.h"

namespace fw {

namespace {

// Bounds on ancillary chunks (text, colour profiles): one chunk and all of
// them together. Pixel data is bounded by the declared size instead.
constexpr size_t kMaxChunkBytes = size_t{16} << 20;
constexpr size_t kMaxChunkCacheBytes = size_t{64} << 20;

struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void check(int error) {
  if (error != 0) throw std::runtime_error(spng_strerror(error));
}

int32_t storedChannels(const spng_ihdr& header, bool transparency) {
  int32_t channels = 3;
  switch (header.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      channels = 1;
      break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return 4;
    default:
      break;
  }
  return transparency ? channels + 1 : channels;
}

// Keeps the channels that exist in the file: grey in R, alpha in A.
std::vector<uint8_t> narrowRgba(const uint8_t* rgba, size_t texels, int32_t channels) {
  std::vector<uint8_t> out(texels * static_cast<size_t>(channels));
  for (size_t i = 0; i < texels; ++i) {
    const uint8_t* in = rgba + i * 4;
    uint8_t* to = out.data() + i * static_cast<size_t>(channels);
    switch (channels) {
      case 1:
        to[0] = in[0];
        break;
      case 2:
        to[0] = in[0];
        to[1] = in[3];
        break;
      default:
        for (int32_t c = 0; c < channels; ++c) to[c] = in[c];
        break;
    }
  }
  return out;
}

}  // namespace

Image decodePng(const uint8_t* data, size_t size) {
  std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(0));
  if (!context) throw std::bad_alloc();
  spng_ctx* png = context.get();
  check(spng_set_chunk_limits(png, kMaxChunkBytes, kMaxChunkCacheBytes));
  check(spng_set_png_buffer(png, data, size));
  spng_ihdr header{};
  check(spng_get_ihdr(png, &header));
  checkDecodedSize(header.width, header.height);
  size_t length = 0;
  check(spng_decoded_image_size(png, SPNG_FMT_RGBA8, &length));
  // Left uninitialised: the decoder writes every byte or fails, and a
  // truncated file touches only the rows it holds.
  const std::unique_ptr<uint8_t[]> rgba(new uint8_t[length]);
  check(spng_decode_image(png, rgba.get(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
  spng_trns transparency{};
  const bool hasTransparency = spng_get_trns(png, &transparency) == 0;
  const int32_t width = static_cast<int32_t>(header.width);
  const int32_t height = static_cast<int32_t>(header.height);
  const int32_t channels = storedChannels(header, hasTransparency);
  const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (channels == 4) {
    std::vector<uint8_t> pixels(rgba.get(), rgba.get() + length);
    return imageFromPixels(width, height, 4, std::move(pixels));
  }
  return imageFromPixels(width, height, channels, narrowRgba(rgba.get(), texels, channels));
}

}  // namespace fw
