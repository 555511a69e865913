// Preloaded into the desktop program by the tests of tools/screenshot.sh:
// frames that the program draws but that never reach its window, as from a
// program that is slow to show them. BRINDLEMOOR_TEST_HIDE_FRAMES chooses
// which:
//   all          every frame: the window stays as it was when it was mapped
//   after-click  every frame from the first press of a mouse button on: the
//                window keeps the last frame from before the click
// The program runs on as ever: it takes its events and draws each frame
// into its back buffer; only the swap that would show the frame is left out.

#include <GLFW/glfw3.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Set by the program's first press of a mouse button; read by the swaps.
std::atomic<bool> clicked{false};
// The callback the program set, which every button event goes on to. Set
// and called on the main thread, as GLFW's callbacks are.
GLFWmousebuttonfun programCallback = nullptr;

bool framesHidden() {
  const char* mode = std::getenv("BRINDLEMOOR_TEST_HIDE_FRAMES");
  if (mode == nullptr) return false;
  if (std::strcmp(mode, "all") == 0) return true;
  return std::strcmp(mode, "after-click") == 0 && clicked.load();
}

void noteButton(GLFWwindow* window, int button, int action, int mods) {
  if (action == GLFW_PRESS) clicked.store(true);
  if (programCallback != nullptr) programCallback(window, button, action, mods);
}

}  // namespace

extern "C" {

GLFWmousebuttonfun glfwSetMouseButtonCallback(GLFWwindow* window, GLFWmousebuttonfun callback) {
  using Set = GLFWmousebuttonfun (*)(GLFWwindow*, GLFWmousebuttonfun);
  static const auto next = reinterpret_cast<Set>(::dlsym(RTLD_NEXT, "glfwSetMouseButtonCallback"));
  const GLFWmousebuttonfun previous = programCallback;
  programCallback = callback;
  next(window, callback != nullptr ? &noteButton : nullptr);
  return previous;
}

void glfwSwapBuffers(GLFWwindow* window) {
  using Swap = void (*)(GLFWwindow*);
  static const auto next = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "glfwSwapBuffers"));
  if (!framesHidden()) next(window);
}

}  // extern "C"
