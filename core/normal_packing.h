#pragma once

#include "core/image.h"

namespace fw {

// The game's "_N" texture from a normal map: red and green pulled inside the
// unit disc, blue kept, alpha the specular mask's red (or 0 without a mask).
// Throws std::invalid_argument when the mask's size differs from the map's.
Image packHexrallyNormal(const Image& normal, const Image* specularMask);

}  // namespace fw
