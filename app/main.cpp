// The desktop program's entry: the command line, the settings, the main
// window with its GL context, the user-interface library, the App and its
// event loop, torn down in the reverse order.

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/imgui_session.h"
#include "app/window_icons.h"
#include "core/gl_functions.h"
#include "platform/standard_streams.h"

namespace {

std::optional<fq::ScreenRect> savedRectangle(const WindowRect& window) {
  if (!window.valid) return std::nullopt;
  return fq::ScreenRect{window.x, window.y, window.width, window.height};
}

int runProgram(const std::filesystem::path& startImage, const AppServices& services) {
  // An unreadable settings file is kept aside here, before the App can save.
  std::string settingsNotice;
  const Settings settings = loadSettings(services.programFolder, &settingsNotice);
  std::unique_ptr<fq::GlfwContext> context =
      fq::createGlfwContext(1280, 800, fyapp::kWindowTitle, savedRectangle(settings.window),
                            settings.window.valid && settings.window.maximized);
  fw::loadGlFunctions(*context);
  setWindowIcons(context->window);
  fyapp::ImGuiSession ui(context->window);
  App app(*context, startImage, settings, services);
  if (!settingsNotice.empty()) app.pushNotice(std::move(settingsNotice));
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

int main(int argc, char** argv) {
  fq::reopenClosedStandardStreams();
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
