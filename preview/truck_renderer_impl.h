#pragma once

#include <cstdint>
#include <vector>

#include "core/gl_context.h"
#include "core/gl_program.h"
#include "core/gl_texture.h"
#include "preview/preview_textures.h"
#include "preview/truck_batch.h"
#include "preview/truck_geometry.h"
#include "preview/truck_lighting.h"
#include "preview/truck_renderer.h"
#include "preview/truck_strips.h"

// The truck renderer's GL objects and installed scene, shared by the scene
// code and the drawing code. Members are released in reverse order, after
// the raw GL names the destructor deletes.
struct TruckRenderer::Impl {
  fw::GLContext* context = nullptr;  // not owned
  fw::Program truck;
  fw::Program strip;
  fw::Texture white;  // 1 x 1 opaque white, stands in for absent textures
  std::uint32_t partArray = 0;
  std::uint32_t partBuffer = 0;
  std::uint32_t stripArray = 0;
  std::uint32_t stripBuffer = 0;
  std::uint32_t depthTexture = 0;
  int depthWidth = 0;
  int depthHeight = 0;
  Scene scene;
  std::vector<std::vector<TexturePair>> partTextures;  // per part, per texture slot
  fw::Texture stripTextures[2];                        // 0 axle bar, 1 shock
  std::vector<TruckBatch> batches;
  int partVertexCount = 0;
  bool hasGeometry = false;
  Vec3f boundsMin{};
  Vec3f boundsMax{};

  explicit Impl(fw::GLContext& context);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // GL textures of every part texture and of both strip textures.
  void uploadTextures();
  // Empties the renderer: no scene, no textures, no batches, no geometry.
  void dropScene();
  // Refills the part buffer (made on first use) with the vertices.
  void uploadPartVertices(const std::vector<TruckVertex>& vertices);
  // Refills the strip buffer (made on first use) with the vertices.
  void uploadStripVertices(const std::vector<StripVertex>& vertices);
  // A depth texture of the target's size, remade when the size changes.
  void ensureDepthTexture(int width, int height);

  // Drawing one frame (truck_drawing.cpp), once render has bound the target
  // and cleared it: the ground square, the strips, then the batches.
  struct Frame;
  void drawScene(const Mat4f& viewProj, const Vec3f& eye, const TruckLighting& lighting,
                 bool groundPlane);
  void drawGround();
  void drawStrips(const Frame& frame, const Mat4f& viewProj, const Vec3f& eye);
  void drawStripList(const std::vector<StripVertex>& list, const fw::Texture& texture);
  void drawBatches(const Frame& frame);
  void drawBlended(const Frame& frame, const TruckBatch& batch);
  void drawTruckBatch(const Frame& frame, const TruckBatch& batch);
};

// A strip texture: the image's RGBA form with the RGB of every texel below
// half alpha set to black, repeated; an empty image gives no texture (id 0).
fw::Texture makeStripTexture(const fw::Image& image);
