/*
 * Tests the window icons: the pictures from windowIconPictures must be 48 and 32 pixel RGBA
 * spheres coloured as a normal map, and setWindowIcons must raise no GLFW error on a real window.
 */
#include "app/window_icons.h"

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/glfw_context.h"

namespace {

TEST(WindowIcons, SpheresOf48And32PixelsInNormalMapColours) {
  const std::vector<fw::Image> pictures = fyapp::windowIconPictures();
  ASSERT_EQ(pictures.size(), 2u);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const fw::Image& p = pictures[i];
    // The first picture is the 48 pixel one, the second the 32 pixel one.
    const int size = i == 0 ? 48 : 32;
    ASSERT_EQ(p.width, size);
    ASSERT_EQ(p.height, size);
    ASSERT_EQ(p.channels, 4);
    const int c = size / 2;
    EXPECT_EQ(p.texel(0, 0, 3), 0) << size;    // transparent corner
    EXPECT_EQ(p.texel(c, c, 3), 255) << size;  // opaque centre
    EXPECT_GE(p.texel(c, c, 2), 250) << size;  // facing the viewer: blue
    EXPECT_NEAR(p.texel(c, c, 0), 128, 6) << size;
    // Texels two in from opposite edges are compared, so both lie inside the sphere.
    EXPECT_LT(p.texel(2, c, 0), p.texel(size - 3, c, 0)) << size;  // x to the right
    EXPECT_GT(p.texel(c, 2, 1), p.texel(c, size - 3, 1)) << size;  // y up
  }
}

TEST(WindowIcons, AreAcceptedByTheWindow) {
  fq::GlfwContext context(fq::createGlfwWindow(16, 16, "icons", false, true));
  // Clears any pending error, so only one raised by setWindowIcons is read.
  glfwGetError(nullptr);
  setWindowIcons(context.window);
  EXPECT_EQ(glfwGetError(nullptr), GLFW_NO_ERROR);
}

}  // namespace
