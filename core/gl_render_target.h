#pragma once

#include <cstdint>

#include "core/gl_texture.h"
#include "core/image.h"

namespace fw {

// An off-screen RGBA8 colour target: a texture attached to a framebuffer.
// Delete it only while its context is current. Move-only.
struct RenderTarget {
  Texture colour;
  uint32_t framebuffer = 0;  // GL framebuffer name, 0 = none

  RenderTarget() = default;
  // Throws the texture's size errors, or std::runtime_error
  // "framebuffer WxH incomplete, status N".
  RenderTarget(int32_t width, int32_t height);
  RenderTarget(RenderTarget&& other) noexcept;
  RenderTarget& operator=(RenderTarget&& other) noexcept;
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;
  ~RenderTarget();

  // Binds the framebuffer for drawing and reading and sets the viewport to
  // the whole target.
  void bind();
  // The target's texels as a 4-channel image, top row first.
  Image readBack();
};

}  // namespace fw
