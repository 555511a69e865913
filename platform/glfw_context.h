#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/gl_context.h"
#include "platform/window_placement.h"

struct GLFWwindow;

namespace fq {

// GLFW's error callback: keeps the description as the last GLFW error text
// ("unknown GLFW error" when GLFW gives none).
void onGlfwError(int code, const char* description);

// Initialises GLFW when needed and creates a window with an OpenGL 3.3
// core, forward-compatible context. The window is visible only when both
// scaleToMonitor and visible are set. Throws std::runtime_error
// "GLFW initialisation failed: <text>" or
// "cannot create an OpenGL 3.3 core context: <text>".
GLFWwindow* createGlfwWindow(int width, int height, const std::string& title, bool scaleToMonitor,
                             bool visible);

// The GL context of one GLFW window, which it owns. GLFW is shut down when
// the last window made by createGlfwWindow is destroyed.
class GlfwContext : public fw::GLContext {
 public:
  explicit GlfwContext(GLFWwindow* window) : window(window) {}
  ~GlfwContext() override;
  GlfwContext(const GlfwContext&) = delete;
  GlfwContext& operator=(const GlfwContext&) = delete;

  void makeCurrent() override;
  fw::GLProc getProcAddress(const char* name) override;

  GLFWwindow* window;
};

// Creates the main window (not shown until placed), places it at the saved
// rectangle when that fits a monitor, else at the default placement, and
// shows it, maximised when asked.
std::unique_ptr<GlfwContext> createGlfwContext(int width, int height, const std::string& title,
                                               const std::optional<ScreenRect>& savedRect,
                                               bool maximized);

}  // namespace fq
