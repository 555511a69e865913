/*
 * Builds the AppServices the program really runs with: zenity dialogs, the program's folder, the
 * steady and GLFW clocks and GLFW's timed event wait.
 */
#include "app/app_services.h"

#include <GLFW/glfw3.h>

#include "platform/program_folder.h"

AppServices defaultAppServices() {
  AppServices services;
  services.dialogs = fq::zenityDialogBackend();
  services.programFolder = fq::programFolder();
  services.steadyNow = [] { return std::chrono::steady_clock::now(); };
  services.glfwTime = [] { return glfwGetTime(); };
  services.waitEvents = [](double seconds) { glfwWaitEventsTimeout(seconds); };
  return services;
}
