// PNG through libspng, decoded to 8 bits per channel with transparency
// applied, in the file's own channel count.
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
PixelBytes narrowRgba(const uint8_t* rgba, size_t texels, int32_t channels) {
  PixelBytes out(texels * static_cast<size_t>(channels));
  for (size_t i = 0; i < texels; ++i) {
    const uint8_t* in = rgba + i * 4;
    uint8_t* to = out.data() + i * static_cast<size_t>(channels);
    to[0] = in[0];
    if (channels == 2) to[1] = in[3];
  }
  return out;
}

// The decoded image in `format`, in memory that is not zeroed first: the
// decoder writes every byte or fails.
PixelBytes decodeAs(spng_ctx* png, spng_format format) {
  size_t length = 0;
  check(spng_decoded_image_size(png, format, &length));
  PixelBytes pixels(length);
  check(spng_decode_image(png, pixels.data(), length, format, SPNG_DECODE_TRNS));
  return pixels;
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
  // The transparency chunk comes before the image data, so the channel
  // count is known before a pixel is decoded.
  spng_trns transparency{};
  const int transparencyError = spng_get_trns(png, &transparency);
  if (transparencyError != SPNG_ECHUNKAVAIL) check(transparencyError);
  const bool hasTransparency = transparencyError == 0;
  const int32_t width = static_cast<int32_t>(header.width);
  const int32_t height = static_cast<int32_t>(header.height);
  const int32_t channels = storedChannels(header, hasTransparency);
  // Colour is decoded straight into the image; grey goes through RGBA,
  // which the decoder gives for every kind of grey file.
  if (channels == 4) return imageFromPixels(width, height, 4, decodeAs(png, SPNG_FMT_RGBA8));
  if (channels == 3) return imageFromPixels(width, height, 3, decodeAs(png, SPNG_FMT_RGB8));
  const PixelBytes rgba = decodeAs(png, SPNG_FMT_RGBA8);
  const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
  return imageFromPixels(width, height, channels, narrowRgba(rgba.data(), texels, channels));
}

}  // namespace fw
