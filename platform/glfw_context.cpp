/*
 * Creates GLFW windows with an OpenGL 3.3 core context and places the main one. liveWindows counts
 * the windows made here; ~GlfwContext lowers it and terminates GLFW when it reaches zero.
 * createGlfwContext makes the window hidden, places it at the saved or the default rectangle, then
 * shows it.
 */
#include "platform/glfw_context.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <stdexcept>
#include <vector>

namespace fq {

namespace {

// Process-wide: the last error GLFW reported and the windows alive.
std::string lastGlfwError;
// Raised only after a window is created and lowered only by ~GlfwContext, so a failed creation
// terminates GLFW only when no window is left.
int liveWindows = 0;

ScreenRect workArea(GLFWmonitor* monitor) {
  ScreenRect area;
  if (monitor != nullptr)
    glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
  return area;
}

std::vector<ScreenRect> usableWorkAreas() {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  std::vector<ScreenRect> areas;
  for (int i = 0; i < count && monitors != nullptr; ++i) {
    const ScreenRect area = workArea(monitors[i]);
    if (area.width > 0 && area.height > 0) areas.push_back(area);
  }
  return areas;
}

// Places the window at a saved rectangle; false when it fits no monitor.
bool placeAtSaved(GLFWwindow* window, const ScreenRect& primary, const ScreenRect& saved,
                  bool maximized) {
  const std::optional<ScreenRect> fitted = fitWindowRect(saved, usableWorkAreas(), primary);
  if (!fitted) return false;
  glfwSetWindowPos(window, fitted->x, fitted->y);
  glfwSetWindowSize(window, fitted->width, fitted->height);
  // Some window managers move the window when it is resized.
  glfwSetWindowPos(window, fitted->x, fitted->y);
  if (maximized) glfwMaximizeWindow(window);
  return true;
}

void placeByDefault(GLFWwindow* window, const ScreenRect& primary) {
  int width = 0, height = 0;
  glfwGetWindowSize(window, &width, &height);
  const std::optional<ScreenRect> placed = defaultWindowPlacement(primary, width, height);
  // None means the window already fits or there is no work area, so the system's placement is
  // kept.
  if (!placed) return;
  glfwSetWindowSize(window, placed->width, placed->height);
  glfwSetWindowPos(window, placed->x, placed->y);
}

}  // namespace

void onGlfwError(int /*code*/, const char* description) {
  lastGlfwError = description != nullptr ? description : "unknown GLFW error";
}

GLFWwindow* createGlfwWindow(int width, int height, const std::string& title, bool scaleToMonitor,
                             bool visible) {
  // Set before glfwInit so that errors during initialisation reach lastGlfwError; the text is
  // cleared so a message names only this call's failure.
  glfwSetErrorCallback(onGlfwError);
  lastGlfwError.clear();
  if (glfwInit() != GLFW_TRUE)
    throw std::runtime_error("GLFW initialisation failed: " + lastGlfwError);
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, scaleToMonitor && visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, scaleToMonitor ? GLFW_TRUE : GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    if (liveWindows == 0) glfwTerminate();
    throw std::runtime_error("cannot create an OpenGL 3.3 core context: " + lastGlfwError);
  }
  ++liveWindows;
  return window;
}

GlfwContext::~GlfwContext() {
  // A context that holds no window does nothing and leaves the count untouched.
  if (window == nullptr) return;
  glfwDestroyWindow(window);
  if (--liveWindows == 0) glfwTerminate();
}

void GlfwContext::makeCurrent() {
  glfwMakeContextCurrent(window);
}

fw::GLProc GlfwContext::getProcAddress(const char* name) {
  return glfwGetProcAddress(name);
}

std::unique_ptr<GlfwContext> createGlfwContext(int width, int height, const std::string& title,
                                               const std::optional<ScreenRect>& savedRect,
                                               bool maximized) {
  // scaleToMonitor is true and visible is false, so the window starts hidden and is not seen
  // jumping into place.
  auto context = std::make_unique<GlfwContext>(createGlfwWindow(width, height, title, true, false));
  GLFWwindow* window = context->window;
  const ScreenRect primary = workArea(glfwGetPrimaryMonitor());
  bool placed = false;
  if (savedRect) {
    // With a saved rectangle but no primary work area, the window is shown wherever the system put
    // it, without the default placement.
    if (primary.width <= 0) {
      glfwShowWindow(window);
      return context;
    }
    // A primary area with zero height skips the saved rectangle and falls through to
    // placeByDefault, which then leaves the window where it is.
    if (primary.height > 0) placed = placeAtSaved(window, primary, *savedRect, maximized);
  }
  if (!placed) placeByDefault(window, primary);
  glfwShowWindow(window);
  return context;
}

}  // namespace fq
