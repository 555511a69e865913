#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"

// The PNG file of the image as stb_image_write makes it with its own
// deflate, for comparison with the codec the program uses.
std::vector<uint8_t> encodePngWithStbDeflate(const fw::Image& image);
