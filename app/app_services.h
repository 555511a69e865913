#pragma once

// What the App takes from its surroundings: the dialogs, the program folder,
// the clocks and an input hook. The program uses the real ones; tests build an
// App with fakes so that they drive frames without sleeping or blocking.

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/file_dialogs.h"

struct AppServices {
  // Every file, folder and Yes/No dialog of the program.
  fq::DialogBackend dialogs;
  // The folder beside the program: the settings file, "presets" and
  // "Brindlemoor exports" live there.
  std::filesystem::path programFolder;
  // The steady clock of the regeneration debounce and the timings.
  std::function<std::chrono::steady_clock::time_point()> steadyNow;
  // Seconds of the GLFW clock, for the window-rectangle autosave.
  std::function<double()> glfwTime;
  // The event loop's wait for window events, at most the given seconds (0:
  // only the events already there).
  std::function<void(double seconds)> waitEvents;
  // Called each frame between the GLFW backend's NewFrame and
  // ImGui::NewFrame, where tests feed mouse and keyboard input.
  std::function<void()> inputHook;
};

// The real services: zenity dialogs, the folder of the running program, the
// steady clock, glfwGetTime, glfwWaitEventsTimeout and no input hook.
AppServices defaultAppServices();
