#pragma once

#include <array>

#include "preview/truck_batch.h"

// The shader settings a batch's material record gives; the defaults stand
// when the batch has no material or the bit is clear.
struct MaterialParams {
  std::array<float, 3> tint{1.0f, 1.0f, 1.0f};  // bit 10: value 6..8
  float alphaRef = 0.5f;                        // bit 11: code / 255
  float translucency = 0.0f;                    // bit 12: fraction
  float baseAlpha = -1.0f;                      // bit 2: value 3 (-1: no Fresnel blending)
  float emissive = 0.0f;                        // bit 9: value 5
  float fresnelBias = 0.0f;                     // bit 6: value 1 ...
  float fresnelStrength = 0.0f;                 // ... and value 2 (0.1, 0.9 when value 2 <= 0)
  bool hasReflectivity = false;                 // bit 5 ...
  float reflectivity = 0.0f;                    // ... value 0
};

MaterialParams materialParams(const TruckBatch& batch);

// The highlight exponent: value 4 with a material, else 8 with a normal map,
// else 0.
float specPowerFor(const TruckBatch& batch, bool hasNormal);

// The reflection weight: 0 unless the part is reflective and reflections
// are on; then the material's value 0 when it has bit 5, else 0.35.
float reflectivityFor(const TruckBatch& batch, bool partReflective, bool reflections);
