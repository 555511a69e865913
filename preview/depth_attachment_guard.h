#pragma once

#include <cstdint>

// Created by a renderer's render with the target's framebuffer. On leaving
// the scope, also by an exception: detaches the depth texture when it was
// attached, binds framebuffer 0 and puts back the fixed GL state the rest of
// the program expects (fw::resetGlState, depth writes on, depth test LESS,
// back-face culling, blending ONE/ZERO, counter-clockwise front faces, no
// program, vertex array or textures on units 0 and 1).
struct DepthAttachmentGuard {
  uint32_t framebuffer = 0;
  bool attached = false;

  explicit DepthAttachmentGuard(uint32_t framebuffer) : framebuffer(framebuffer) {}
  DepthAttachmentGuard(const DepthAttachmentGuard&) = delete;
  DepthAttachmentGuard& operator=(const DepthAttachmentGuard&) = delete;
  ~DepthAttachmentGuard();
};

// Makes texture a depth texture of width x height (24-bit, nearest, clamped),
// deleting and remaking it only when it is missing or of another size.
void ensureDepthTexture(uint32_t& texture, int& textureWidth, int& textureHeight, int width,
                        int height);
