#pragma once

#include <cstddef>
#include <vector>

#include "game/bin_model.h"
#include "preview/orbit_camera.h"

// One vertex of the model and terrain preview's vertex buffer: 14 floats,
// one attribute each (locations 0 to 5 in this order).
struct PreviewVertex {
  float position[3];
  float uv[2];  // as the game stores it: v runs down the image
  float normal[3];
  float flags[2];   // x lit, y shiny (1 or 0)
  float colour[3];  // RGB of an untextured face, white for textured ones
  float nrmFactor;  // normal-map strength multiplier, never negative
};
static_assert(sizeof(PreviewVertex) == 56, "PreviewVertex must be 14 tightly packed floats");

// One face ready for drawing: 3 or 6 vertices (one or two triangles).
struct FaceGroup {
  int textureIndex = -1;
  bool twoSided = false;
  std::vector<PreviewVertex> vertices;
  float centroid[3] = {0.0f, 0.0f, 0.0f};
};

// A model's faces sorted into the three passes.
struct FaceGroups {
  std::vector<FaceGroup> opaque;
  std::vector<FaceGroup> cutout;
  std::vector<FaceGroup> blended;
};

// A run of vertices drawn with one texture and one sidedness.
struct DrawBatch {
  int firstVertex = 0;
  int vertexCount = 0;
  int textureIndex = -1;
  bool twoSided = false;
  float centroid[3] = {0.0f, 0.0f, 0.0f};  // the sort key of blended faces
};

// The vertex buffer's contents and the batches of the three passes.
struct DrawLists {
  std::vector<PreviewVertex> vertices;
  std::vector<DrawBatch> opaque;
  std::vector<DrawBatch> cutout;
  std::vector<DrawBatch> blended;
};

// Checks every face and turns it into a group. A texture index outside
// [0, textureCount) draws the face untextured. Throws std::invalid_argument
// "PreviewRenderer::setModel: face I has N corners" or
// "PreviewRenderer::setModel: face I corner J uses vertex V of COUNT".
FaceGroups buildFaceGroups(const fy::BinModel& model, std::size_t textureCount);

// Opaque and cutout groups sorted by (twoSided, textureIndex), keeping model
// order among equals, and neighbours with equal keys merged into one batch;
// blended groups stay one batch per face in model order.
DrawLists buildDrawLists(const FaceGroups& groups);

// The component-wise minimum and maximum over all positions; zero for both
// when there are none.
void modelBounds(const fy::BinModel& model, Vec3f& min, Vec3f& max);

// The 8 x 8 tiles of 32 x 32 units of the terrain patch at y = 0: 384
// vertices, counter-clockwise seen from above. Every tile spans the whole
// texture, inset by half a texel of a 32-texel image for RAW art.
std::vector<PreviewVertex> terrainVertices(bool rawArt);

// Indices into the blended batches, the most distant centroid (in the
// view's space) first; equal depths keep model order.
std::vector<std::size_t> blendedDrawOrder(const std::vector<DrawBatch>& blended, const Mat4f& view);
