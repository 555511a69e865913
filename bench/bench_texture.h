#pragma once

#include <cstdint>

#include "core/image.h"

// A texture with large shapes and fine grain, so it compresses like a
// painted one rather than like noise or a flat colour.
fw::Image makeBenchTexture(int32_t side, uint32_t seed);
