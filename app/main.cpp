// The desktop program's entry: the command line, the settings, the main
// window with its GL context, the user-interface library, the App and its
// event loop, torn down in the reverse order.

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/imgui_session.h"
#include "app/window_icons.h"
#include "core/gl_functions.h"
#include "core/stop_signals.h"
#include "platform/standard_streams.h"

namespace {

std::optional<fq::ScreenRect> savedRectangle(const WindowRect& window) {
  if (!window.valid) return std::nullopt;
  return fq::ScreenRect{window.x, window.y, window.width, window.height};
}

bool hasDisplay() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// The error on standard error and in a dialog; the settings' notice, when
// the App that would have shown it was never built, goes with it.
void reportStartupFailure(const fq::DialogBackend& dialogs, const char* what,
                          const std::string& settingsNotice = {}) {
  std::fprintf(stderr, "Brindlemoor: %s\n", what);
  if (!settingsNotice.empty()) std::fprintf(stderr, "Brindlemoor: %s\n", settingsNotice.c_str());
  if (dialogs.showError && hasDisplay()) {
    std::string text = std::string("Hexrally Brindlemoor could not start:\n\n") + what;
    if (!settingsNotice.empty()) text += "\n\n" + settingsNotice;
    dialogs.showError("Hexrally Brindlemoor", text);
  }
}

int runProgram(const std::filesystem::path& startImage, const AppServices& services) {
  // An unreadable settings file is moved aside here, before the App can save.
  const LoadedSettings loaded = loadSettings(services.programFolder);
  bool appBuilt = false;
  try {
    const WindowRect& window = loaded.settings.window;
    std::unique_ptr<fq::GlfwContext> context = fq::createGlfwContext(
        1280, 800, fyapp::kWindowTitle, savedRectangle(window), window.valid && window.maximized);
    fw::loadGlFunctions(*context);
    setWindowIcons(context->window);
    fyapp::ImGuiSession ui(context->window);
    App app(*context, startImage, loaded, services);
    appBuilt = true;
    app.run();
  } catch (const std::exception& e) {
    reportStartupFailure(services.dialogs, e.what(), appBuilt ? std::string() : loaded.notice);
    return 1;
  }
  return 0;
}

// The program from its command line to its exit code.
int runCommandLine(int argc, char** argv) {
  fq::reopenClosedStandardStreams();
  // A standard error whose reader has gone (a log through tee, which Ctrl-C
  // ends first) must not end the program by SIGPIPE when the stop notice is
  // written, before the temporary files are removed.
  fq::ignoreBrokenPipes();
  // Before anything is written: a stop by a signal leaves no temporary file
  // of the settings, presets or maps being written.
  fw::removeTemporaryFilesOnStop(
      "stopping: Brindlemoor closes; files already saved or being put in place stay; files "
      "still being saved are discarded");
  // --help and a bad command line end here, before the settings or a
  // display are touched.
  const fyapp::CommandLine line =
      fyapp::readCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  if (line.exitCode) return *line.exitCode;
  const AppServices services = defaultAppServices();
  try {
    return runProgram(line.startImage, services);
  } catch (const std::exception& e) {
    reportStartupFailure(services.dialogs, e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int code = runCommandLine(argc, argv);
  // Whichever way the program ends, a stop that came first ends it by the
  // stop's signal.
  fw::waitForAStopInProgress();
  return code;
}
