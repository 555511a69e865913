/*
 * Checks two texture helpers against the GL context that fwtest::glContext sets up before any GL
 * call. makeTexturePair makes a texture only for an image with pixels, and it sets hasNormal only
 * when a normal texture was made. textureFromImage leaves its texture bound to GL_TEXTURE_2D, and
 * maxAnisotropy reports either 0 or a value from 1 to 8.
 */
#include "preview/preview_textures.h"

#include <gtest/gtest.h>

#include "core/gl_functions.h"
#include "tests/core/gl_test_context.h"

namespace {

TEST(PreviewTextures, PairsHoldOnlyTheImagesThatHavePixels) {
  fwtest::glContext();
  PreviewTexture texture;
  // A default PreviewTexture has no pixels in either image, so both ids stay 0 even with the
  // second argument true.
  TexturePair none = makeTexturePair(texture, true);
  EXPECT_EQ(none.colour.id, 0u);
  EXPECT_EQ(none.normal.id, 0u);
  EXPECT_FALSE(none.hasNormal);

  texture.colour = fw::Image(3, 2, 1);  // grey art is spread to RGBA
  texture.normal = fw::Image();         // present but empty: no normal map
  TexturePair colourOnly = makeTexturePair(texture, false);
  EXPECT_NE(colourOnly.colour.id, 0u);
  EXPECT_EQ(colourOnly.colour.width, 3);
  EXPECT_EQ(colourOnly.colour.height, 2);
  EXPECT_FALSE(colourOnly.hasNormal);

  texture.normal = fw::Image(4, 4, 4);
  TexturePair both = makeTexturePair(texture, true);
  EXPECT_TRUE(both.hasNormal);
  EXPECT_NE(both.normal.id, 0u);
  EXPECT_EQ(both.normal.width, 4);
}

TEST(PreviewTextures, TextureFromImageStaysBoundAndAnisotropyIsCapped) {
  fwtest::glContext();
  const fw::Texture texture = textureFromImage(fw::Image(8, 4, 3), true);
  GLint bound = 0;
  fw::gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture.id);
  const float anisotropy = maxAnisotropy();
  EXPECT_TRUE(anisotropy == 0.0f || (anisotropy >= 1.0f && anisotropy <= 8.0f)) << anisotropy;
  // Unbinds so the binding checked above does not carry over to later GL calls in the same
  // context.
  fw::gl::glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace
