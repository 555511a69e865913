/*
 * Turns a batch's material record into shader settings: each set flag bit copies its value over a
 * MaterialParams default. specPowerFor and reflectivityFor derive the highlight exponent and the
 * reflection weight from the same record.
 */
#include "preview/truck_material_params.h"

MaterialParams materialParams(const TruckBatch& batch) {
  MaterialParams params;
  if (!batch.hasMaterial) return params;
  const fy::MaterialBlock& m = batch.material;
  if (m.bit[10]) params.tint = {m.value[6], m.value[7], m.value[8]};
  // The byte code scales to 0..1, so code 128 gives an alpha reference of 128 / 255, about 0.502.
  if (m.bit[11]) params.alphaRef = static_cast<float>(m.code) / 255.0f;
  if (m.bit[12]) params.translucency = m.fraction;
  if (m.bit[2]) params.baseAlpha = m.value[3];
  if (m.bit[9]) params.emissive = m.value[5];
  if (m.bit[6]) {
    params.fresnelBias = m.value[1];
    params.fresnelStrength = m.value[2];
    if (m.value[2] <= 0.0f) {
      params.fresnelBias = 0.1f;
      params.fresnelStrength = 0.9f;
    }
  }
  if (m.bit[5]) {
    params.hasReflectivity = true;
    params.reflectivity = m.value[0];
  }
  return params;
}

float specPowerFor(const TruckBatch& batch, bool hasNormal) {
  if (batch.hasMaterial) return batch.material.value[4];
  return hasNormal ? 8.0f : 0.0f;
}

float reflectivityFor(const TruckBatch& batch, bool partReflective, bool reflections) {
  if (!partReflective || !reflections) return 0.0f;
  // Reads bit 5 through materialParams, so the material flag is interpreted in one place only.
  const MaterialParams params = materialParams(batch);
  return params.hasReflectivity ? params.reflectivity : 0.35f;
}
