#pragma once

#include "core/gl_texture.h"
#include "core/image.h"
#include "game/preview_texture.h"

// The GL textures a renderer makes of one PreviewTexture: colour (id 0 when
// the colour image is empty) and the optional "_N" normal-map texture.
struct TexturePair {
  fw::Texture colour;
  fw::Texture normal;
  bool hasNormal = false;
};

// min(GL_MAX_TEXTURE_MAX_ANISOTROPY, 8) when the context offers anisotropic
// filtering, else 0. Asked anew on every call.
float maxAnisotropy();

// A mipmapped, linearly filtered texture of the image (any channel count),
// top row at t = 1, repeated or clamped to the edge, with anisotropic
// filtering where available. The texture stays bound on the active unit.
// Throws the errors of fw::Texture.
fw::Texture textureFromImage(const fw::Image& image, bool repeat);

// The pair for one preview texture: colour when its pixels are non-empty,
// normal when the optional normal image is present and non-empty.
TexturePair makeTexturePair(const PreviewTexture& texture, bool repeat);
