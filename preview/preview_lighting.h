#pragma once

// The model and terrain preview's light settings: the sun's azimuth and
// elevation in degrees, the ambient share of lit faces, the overall
// diffuse factor, the normal-map strength and the terrain's ambient share.
struct PreviewLighting {
  float sunAzimuth = 45.0f;
  float sunElevation = 45.0f;
  float ambient = 0.5f;
  float kd = 1.0f;
  float normalStrength = 2.2f;
  float terrainAmbient = 0.9f;
};
