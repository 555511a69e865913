/*
 * Gives a GLFW window's X11 id as decimal text, or empty for a null window or an id of zero.
 */
#include "platform/native_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace fq {

std::string nativeWindowId(GLFWwindow* window) {
  if (window == nullptr) return {};
  const Window id = glfwGetX11Window(window);
  return id == 0 ? std::string() : std::to_string(id);
}

}  // namespace fq
