// The first row of the main window: open a source, what is open, the UV
// mask, and the right-aligned Command line, About and Quit buttons.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "app/panels/panel_widgets.h"

using fyapp::buttonWidth;
using fyapp::textOf;

void App::drawTopBar() {
  if (ImGui::Button("Open...")) {
    if (auto file = askDialog(fq::chooseImageFile, "Open source image")) openTextureFile(*file);
  }
  ImGui::SameLine();
  if (sourceWidth > 0 || !sourceName.empty()) {
    textOf(sourceName + "  " + std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight));
  } else {
    ImGui::TextUnformatted(
        "No image loaded (use Open... or drop a PNG, JPEG, TGA or RAW on the window)");
  }

  ImGui::SameLine(0.0f, 40.0f * uiScale);
  const bool userMask = pipeline.mask().has_value();
  std::string mask = "detected";
  if (userMask) mask = maskName.empty() ? "supplied" : "supplied (" + maskName + ")";
  textOf("Mask: " + mask);
  ImGui::SameLine();
  if (ImGui::Button("Open mask...")) {
    if (auto file = askDialog(fq::chooseImageFile, "Open UV mask")) openMask(*file);
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!userMask);
  if (ImGui::Button("Clear mask")) {
    pipeline.setMask(std::nullopt);
    maskName.clear();
    regenerate();
  }
  ImGui::EndDisabled();

  ImGui::SameLine();
  const float buttons = buttonWidth("Command line") + buttonWidth("About") +
                        buttonWidth("Quit Program") + 2.0f * ImGui::GetStyle().ItemSpacing.x;
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - buttons));
  if (ImGui::Button("Command line")) showCommandLine = true;
  ImGui::SameLine();
  if (ImGui::Button("About")) showAbout = true;
  ImGui::SameLine();
  if (ImGui::Button("Quit Program")) glfwSetWindowShouldClose(window(), GLFW_TRUE);
}
