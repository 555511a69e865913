#pragma once

// The truck preview's light settings: the six values of the model preview's
// lighting (sun azimuth and elevation in degrees, ambient share, diffuse
// factor, normal-map strength, terrain ambient share), whether reflective
// parts show the environment stand-in, whether every blended batch waits
// until all opaque and cutout batches are drawn, and the strips' ambient
// level.
struct TruckLighting {
  float sunAzimuth = 45.0f;
  float sunElevation = 45.0f;
  float ambient = 0.5f;
  float kd = 1.0f;
  float normalStrength = 2.2f;
  float terrainAmbient = 0.9f;
  bool reflections = true;
  bool deferAllBlended = false;
  float stripAmbient = 0.5f;
};
