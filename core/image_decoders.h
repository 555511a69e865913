#pragma once

// The per-format decoders behind fw::decodeImage. Each one checks the size
// its header declares before it decodes a pixel and throws
// std::runtime_error with the reason alone; decodeImage puts the label in
// front. All of them keep their state on the stack, so any number of
// threads may decode at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image.h"

namespace fw {

Image decodeJpeg(const uint8_t* data, size_t size);
Image decodePng(const uint8_t* data, size_t size);
Image decodeTga(const uint8_t* data, size_t size);

// Throws "image too large (WxH)" beyond the decode limits and
// "invalid image size (WxH)" for a side of zero.
void checkDecodedSize(int64_t width, int64_t height);

// The image around decoded pixels (width x height x channels bytes), so
// that no second buffer is made.
Image imageFromPixels(int32_t width, int32_t height, int32_t channels, PixelBytes&& pixels);

}  // namespace fw
