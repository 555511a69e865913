#pragma once

// The user-interface library over one GLFW window: the ImGui context (no
// ini file) with its GLFW and OpenGL 3 backends, shut down in reverse order.
// The style and the font are the App's (App::applyUiScale).

struct GLFWwindow;

namespace fyapp {

class ImGuiSession {
 public:
  // Throws std::runtime_error "ImGui GLFW backend failed to initialise" or
  // "ImGui OpenGL3 backend failed to initialise", leaving nothing set up.
  explicit ImGuiSession(GLFWwindow* window);
  ~ImGuiSession();
  ImGuiSession(const ImGuiSession&) = delete;
  ImGuiSession& operator=(const ImGuiSession&) = delete;
};

// The OpenGL 3 backend, the GLFW backend, then the context; raises nothing.
void shutdownImGui();

}  // namespace fyapp
