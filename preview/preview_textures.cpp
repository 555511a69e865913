/*
 * Turns preview images into GL textures. makeTexturePair makes a colour texture and an optional
 * normal-map texture, each through textureFromImage. textureFromImage converts the image to RGBA,
 * uploads it, sets filtering and wrap on the bound texture, builds mipmaps and applies
 * maxAnisotropy. maxAnisotropy walks the context's extension list on every call.
 */
#include "preview/preview_textures.h"

#include <algorithm>
#include <cstring>

#include "core/gl_functions.h"

float maxAnisotropy() {
  using namespace fw::gl;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
    if (name == nullptr) continue;
    if (std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0 ||
        std::strcmp(name, "GL_ARB_texture_filter_anisotropic") == 0) {
      GLfloat limit = 0.0f;
      glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &limit);
      // A driver limit above 8 is cut down to 8.
      return std::min(limit, 8.0f);
    }
  }
  return 0.0f;
}

fw::Texture textureFromImage(const fw::Image& image, bool repeat) {
  using namespace fw::gl;
  const fw::Image rgba = fw::toRgba(image);
  fw::Texture texture(rgba.width, rgba.height);
  texture.upload(rgba);
  // These parameter calls act on the GL_TEXTURE_2D binding, which upload leaves on the new
  // texture.
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  // Mipmaps are built after upload because the trilinear min filter samples every level.
  glGenerateMipmap(GL_TEXTURE_2D);
  const float anisotropy = maxAnisotropy();
  if (anisotropy > 1.0f) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
  return texture;
}

TexturePair makeTexturePair(const PreviewTexture& texture, bool repeat) {
  TexturePair pair;
  if (!texture.colour.pixels.empty()) pair.colour = textureFromImage(texture.colour, repeat);
  if (texture.normal && !texture.normal->pixels.empty()) {
    pair.normal = textureFromImage(*texture.normal, repeat);
    pair.hasNormal = true;
  }
  return pair;
}
