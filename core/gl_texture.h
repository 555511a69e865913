#pragma once

#include <cstdint>

#include "core/image.h"

namespace fw {

// An owned RGBA8 2D texture with nearest filtering, clamped to the edge.
// It holds an uploaded image bottom row first, so the image's top row lies
// at texture coordinate t near 1. Delete it only while its context is
// current. Move-only.
struct Texture {
  uint32_t id = 0;  // GL texture name, 0 = none
  int32_t width = 0;
  int32_t height = 0;

  Texture() = default;
  // Allocates width x height texels, no data; the texture stays bound.
  // Throws std::invalid_argument "invalid texture size WxH" or
  // "texture WxH exceeds this GPU's limit of N pixels per side".
  Texture(int32_t width, int32_t height);
  Texture(Texture&& other) noexcept;
  Texture& operator=(Texture&& other) noexcept;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  ~Texture();

  // Replaces the texels with the image (any channel count, same size),
  // rows reversed. Throws std::invalid_argument for a bad image or
  // "cannot upload a WxH image into a WxH texture".
  void upload(const Image& image);
};

}  // namespace fw
