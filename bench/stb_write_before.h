#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"

// The PNG file of the image as the program wrote it before it had its own
// encoders: stb_image_write with libdeflate's deflate at level 1 and its
// CRC-32, the file assembled in memory and copied into a vector.
std::vector<uint8_t> encodePngWithStbLibdeflate(const fw::Image& image);

// The uncompressed TGA file the same way: stb_image_write handing its bytes
// over in 64-byte pieces, appended to a vector.
std::vector<uint8_t> encodeTgaWithStb(const fw::Image& image);
