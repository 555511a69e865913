// A first entry of the desktop program: opens the main window with its
// icons and the user interface, draws one frame and closes again.

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "app/version.h"
#include "app/window_icons.h"
#include "core/gl_functions.h"
#include "platform/glfw_context.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("usage: Brindlemoor [image.png|.tga|.jpg|.raw]\n", stderr);
    return 2;
  }
  (void)argv;
  try {
    auto context = fq::createGlfwContext(1280, 800, fyapp::kWindowTitle, std::nullopt, false);
    fw::loadGlFunctions(*context);
    setWindowIcons(context->window);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(context->window, true);
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(context->window);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Brindlemoor: %s\n", e.what());
    return 1;
  }
  return 0;
}
