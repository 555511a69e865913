#pragma once

#include <memory>
#include <vector>

#include "core/gl_context.h"
#include "core/gl_render_target.h"
#include "game/bin_model.h"
#include "game/preview_texture.h"
#include "preview/orbit_camera.h"
#include "preview/preview_lighting.h"

// Draws one game model (a prop with its textures) or a flat patch of
// terrain tiled with one texture into an off-screen render target. Owns its
// GL objects; every call that touches GL makes the context current first.
// All failures are exceptions whose text starts with the operation's name.
class PreviewRenderer {
 public:
  // Loads the GL functions from the context and builds the two programs and
  // a white texture. Throws the errors of fw::loadGlFunctions, fw::Program
  // and fw::Texture.
  explicit PreviewRenderer(fw::GLContext& context);
  ~PreviewRenderer();
  PreviewRenderer(const PreviewRenderer&) = delete;
  PreviewRenderer& operator=(const PreviewRenderer&) = delete;

  // Shows the model with one texture per name of its texture list. Throws
  // std::invalid_argument "PreviewRenderer::setModel: ..." for a texture
  // count that differs from the name count or a malformed face; a failed
  // call leaves the previous content.
  void setModel(const fy::BinModel& model, std::vector<PreviewTexture> textures);
  // Shows the 256 x 256 terrain patch with the texture, clamped to the edge.
  void setTerrain(const PreviewTexture& texture);
  // Replaces the GL textures of one slot of the loaded model. Throws
  // std::invalid_argument "PreviewRenderer::updateTexture: no texture N in
  // the loaded model" without a model or for a bad index.
  void updateTexture(int index, const PreviewTexture& texture);
  // Back to showing nothing.
  void clear();

  // Clears the target and draws the content; nothing at all for a target
  // without area. The GL state is restored on the way out, also when it
  // throws (std::runtime_error "PreviewRenderer::render: framebuffer with
  // depth incomplete, status N").
  void render(fw::RenderTarget& target, const OrbitCamera& camera, const PreviewLighting& lighting);

  // The bounds of the current content (zero when empty).
  Vec3f boundsMin() const;
  Vec3f boundsMax() const;

 private:
  struct Impl;  // the GL objects and the loaded content (preview_renderer.cpp)
  std::unique_ptr<Impl> impl_;
};
