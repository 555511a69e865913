#pragma once

#include <array>
#include <vector>

#include "game/bin_model.h"
#include "preview/orbit_camera.h"
#include "preview/truck_batch.h"
#include "preview/truck_renderer.h"

// One vertex of the truck renderer's part buffer: 15 floats, 60 bytes.
struct TruckVertex {
  float position[3];  // world
  float uv[2];        // as the game stores it, v down the image
  float normal[3];    // world, unit or zero
  float flags[4];     // lit, shiny, reflective (1 or 0), normal-map factor
  float colour[3];    // untextured face colour, white for textured faces
};
static_assert(sizeof(TruckVertex) == 60, "TruckVertex is 15 tightly packed floats");

// The part buffer's contents and the draw list built from a scene's parts.
struct TruckGeometry {
  std::vector<TruckVertex> vertices;  // part vertices, then the ground square
  std::vector<TruckBatch> batches;
  int partVertexCount = 0;  // vertices of the parts, without the ground square
  Vec3f boundsMin{};
  Vec3f boundsMax{};
  bool hasGeometry = false;  // at least one part vertex
};

// The cull mode of a model's faces before their own rules: a simple model
// culls back faces with the winding most of its faces agree on (2 clockwise
// when fewer agree than disagree, else 1); any other model tests each face
// against its plane (3).
int defaultTruckCullMode(const fy::BinModel& model);

// Whether a face is lit as shiny (sun highlight, vertex normals, specular
// mask, reflections): marked shiny in a model that carries vertex normals.
bool isShinyFace(const fy::BinModel& model, const fy::BinFace& face);

// Places every part's faces in world space, sorts out their culling,
// material and blending class, samples the flat colour of glass faces,
// merges neighbouring faces into batches and appends the ground square when
// there is any part vertex. Throws std::invalid_argument
// "TruckRenderer::setScene: part I face J has N corners" or "... face J
// corner K uses vertex V of COUNT".
TruckGeometry buildTruckGeometry(const std::vector<TruckRenderer::Part>& parts);
