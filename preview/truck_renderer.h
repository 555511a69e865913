#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/gl_context.h"
#include "core/gl_render_target.h"
#include "game/bin_model.h"
#include "game/preview_texture.h"
#include "game/truck_scene.h"
#include "preview/orbit_camera.h"
#include "preview/truck_lighting.h"

// One texture slot of one part of the installed truck.
struct PartTextureRef {
  std::size_t part = 0;
  int slot = 0;
};

// Draws an assembled truck (part models placed by their transforms, the
// suspension strips as eye-facing ribbons, optionally a ground square) into
// an off-screen target with the game's per-object lighting, materials, glass
// tint, culling and blending rules. Every entry point that touches GL makes
// the context current first. Not copyable.
class TruckRenderer {
 public:
  // One placed part. transform is column-major model-to-world; its
  // translation (elements 12, 13, 14) is the part's origin. textures holds one
  // entry per texture name of the model, their colour images RGBA.
  struct Part {
    fy::BinModel model;
    std::array<float, 16> transform{};
    std::vector<PreviewTexture> textures;
    bool reflective = false;  // shows environment reflections (the body)
  };

  // What setScene installs. Moved, never copied.
  struct Scene {
    std::vector<Part> parts;
    std::vector<fy::TruckStrip> strips;
    PreviewTexture shock;
    PreviewTexture axleBar;

    Scene() = default;
    Scene(Scene&&) = default;
    Scene& operator=(Scene&&) = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
  };

  // Loads the GL functions from the context and builds the two programs and
  // the white texture. Throws the GL wrappers' errors.
  explicit TruckRenderer(fw::GLContext& context);
  ~TruckRenderer();
  TruckRenderer(const TruckRenderer&) = delete;
  TruckRenderer& operator=(const TruckRenderer&) = delete;

  // Installs a scene. Throws std::invalid_argument "TruckRenderer::setScene:
  // part ..." for a texture count, corner count or vertex index that does
  // not fit; on any failure the previous scene is restored (or, when even
  // that fails, the renderer ends empty) and the first error is rethrown.
  void setScene(Scene scene);
  // Replaces the named texture slots with copies of texture. Throws
  // std::invalid_argument "TruckRenderer::updateTexture: no texture S on part
  // P" for the first bad reference, before anything changes.
  void updateTexture(const std::vector<PartTextureRef>& refs, const PreviewTexture& texture);
  // Replaces the shock (true) or axle-bar (false) strip texture.
  void setStripTexture(bool shock, const PreviewTexture& texture);

  // Draws one frame; nothing when the target has no area. Throws
  // std::runtime_error "TruckRenderer::render: framebuffer with depth
  // incomplete, status N". The GL state is restored in every case.
  void render(fw::RenderTarget& target, const OrbitCamera& camera, const TruckLighting& lighting,
              bool groundPlane);

  // The world bounds of the part geometry; zero when there is none.
  Vec3f boundsMin() const;
  Vec3f boundsMax() const;

 private:
  // The GL objects, the installed scene and its batches
  // (truck_renderer_impl.h).
  struct Impl;

  void rebuild();

  std::unique_ptr<Impl> impl_;
};
