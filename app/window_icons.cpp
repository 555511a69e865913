/*
 * Draws square RGBA icons of a sphere whose colours encode its surface normal, and hands them to
 * GLFW for the window.
 */
#include "app/window_icons.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fyapp {

namespace {

std::uint8_t toByte(double unit) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

}  // namespace

fw::Image windowIconPicture(int size) {
  fw::Image picture(size, size, 4);
  const double centre = size / 2.0;
  // One pixel less than half the size leaves room for the antialiased rim inside the picture.
  const double radius = size / 2.0 - 1.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The surface normal of the sphere at this pixel, x right, y up.
      const double nx = (x + 0.5 - centre) / radius;
      const double ny = (centre - (y + 0.5)) / radius;
      const double distance = std::sqrt(nx * nx + ny * ny);
      // Outside the circle the depth is 0, not the square root of a negative number.
      const double nz = std::sqrt(std::max(0.0, 1.0 - distance * distance));
      // Antialiased rim: the part of the pixel inside the circle.
      const double coverage = (1.0 - distance) * radius + 0.5;
      // Each component in [-1, 1] maps to [0, 255]; 0 gives lround(127.5) = 128.
      picture.at(x, y, 0) = toByte(nx * 0.5 + 0.5);
      picture.at(x, y, 1) = toByte(ny * 0.5 + 0.5);
      picture.at(x, y, 2) = toByte(nz * 0.5 + 0.5);
      picture.at(x, y, 3) = toByte(coverage);
    }
  }
  return picture;
}

std::vector<fw::Image> windowIconPictures() {
  return {windowIconPicture(48), windowIconPicture(32)};
}

}  // namespace fyapp

void setWindowIcons(GLFWwindow* window) {
  std::vector<fw::Image> pictures = fyapp::windowIconPictures();
  std::vector<GLFWimage> images;
  // Each GLFWimage points into the pixels of pictures, which stay alive until glfwSetWindowIcon,
  // which copies the data, has returned.
  for (fw::Image& p : pictures) images.push_back({p.width, p.height, p.pixels.data()});
  glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}
