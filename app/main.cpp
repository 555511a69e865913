// The desktop program's entry: the command line, the settings, the main
// window with its GL context, the user-interface library, the App and its
// event loop, torn down in the reverse order.

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/app.h"
#include "core/gl_functions.h"

namespace {

// The user-interface library with both backends, shut down in reverse.
class ImGuiSession {
 public:
  explicit ImGuiSession(GLFWwindow* window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
      ImGui::DestroyContext();
      throw std::runtime_error("ImGui GLFW backend failed to initialise");
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330")) {
      ImGui_ImplGlfw_Shutdown();
      ImGui::DestroyContext();
      throw std::runtime_error("ImGui OpenGL3 backend failed to initialise");
    }
  }
  ~ImGuiSession() { fyapp::shutdownImGui(); }
  ImGuiSession(const ImGuiSession&) = delete;
  ImGuiSession& operator=(const ImGuiSession&) = delete;
};

std::optional<fq::ScreenRect> savedRectangle(const WindowRect& window) {
  if (!window.valid) return std::nullopt;
  return fq::ScreenRect{window.x, window.y, window.width, window.height};
}

int runProgram(const std::filesystem::path& startImage, const AppServices& services) {
  const Settings settings = loadSettings(services.programFolder);
  std::unique_ptr<fq::GlfwContext> context =
      fq::createGlfwContext(1280, 800, kAppTitle, savedRectangle(settings.window),
                            settings.window.valid && settings.window.maximized);
  fw::loadGlFunctions(*context);
  ImGuiSession ui(context->window);
  App app(*context, startImage, settings, services);
  app.run();
  return 0;
}

bool hasDisplay() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void reportStartupFailure(const fq::DialogBackend& dialogs, const char* what) {
  std::fprintf(stderr, "Brindlemoor: %s\n", what);
  if (dialogs.showError && hasDisplay()) {
    dialogs.showError("Hexrally Brindlemoor",
                      std::string("Hexrally Brindlemoor could not start:\n\n") + what);
  }
}

}  // namespace

namespace fyapp {

void shutdownImGui() {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
}

}  // namespace fyapp

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("usage: Brindlemoor [image.png|.tga|.jpg|.raw]\n", stderr);
    return 2;
  }
  // The start argument stays the bytes it is.
  const std::filesystem::path startImage =
      argc == 2 ? std::filesystem::path(std::string(argv[1])) : std::filesystem::path();
  const AppServices services = defaultAppServices();
  try {
    return runProgram(startImage, services);
  } catch (const std::exception& e) {
    reportStartupFailure(services.dialogs, e.what());
    return 1;
  }
}
