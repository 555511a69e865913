#pragma once

// The windowing system's name for a GLFW window, for helper programs that
// attach their own windows to it.

#include <string>

struct GLFWwindow;

namespace fq {

// The X11 window id in decimal; empty for a null window or when the window
// is not an X11 window.
std::string nativeWindowId(GLFWwindow* window);

}  // namespace fq
