#pragma once

#include <cstdint>

namespace fw {

// Two triangles covering the viewport: attribute 0 the position (x, y, z),
// attribute 1 the texture coordinate (u, v), (0, 0) at the lower left.
// Delete it only while its context is current. Move-only.
struct FullscreenQuad {
  uint32_t vao = 0;
  uint32_t vbo = 0;

  // Creates the vertex array and buffer; the array buffer stays bound.
  FullscreenQuad();
  FullscreenQuad(FullscreenQuad&& other) noexcept;
  FullscreenQuad& operator=(FullscreenQuad&& other) noexcept;
  FullscreenQuad(const FullscreenQuad&) = delete;
  FullscreenQuad& operator=(const FullscreenQuad&) = delete;
  ~FullscreenQuad();

  void draw();
};

}  // namespace fw
