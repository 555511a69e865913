/*
 * Sets up ImGui over a GLFW window in three steps: the context, the GLFW backend, then the OpenGL
 * 3 backend. A failing step undoes the steps before it, and shutdownImGui tears them down in
 * reverse.
 */
#include "app/imgui_session.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <stdexcept>

namespace fyapp {

ImGuiSession::ImGuiSession(GLFWwindow* window) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // No ini file is read or written, so window layouts are not kept between runs.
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

ImGuiSession::~ImGuiSession() {
  shutdownImGui();
}

void shutdownImGui() {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
}

}  // namespace fyapp
