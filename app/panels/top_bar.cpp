// The first row of the main window: open a source, what is open, the UV
// mask, and the right-aligned Command line, About and Quit buttons.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "app/panels/panel_widgets.h"

using fyapp::buttonWidth;
using fyapp::textWidth;

namespace {

constexpr const char* kNoImageText =
    "No image loaded (use Open... or drop a PNG, JPEG, TGA or RAW on the window)";

// How wide the source line and the mask line may be, given the room that
// the buttons leave them: both whole when they fit; else the shorter one
// keeps its width while it takes at most half, and the other has the rest.
struct TextWidths {
  float source;
  float mask;
};

TextWidths shareRoom(float room, float source, float mask) {
  if (source + mask <= room) return {source, mask};
  const float half = room / 2.0f;
  if (mask <= half) return {room - mask, mask};
  if (source <= half) return {source, room - source};
  return {half, half};
}

// What the bar says of the UV mask: the user's mask when one is applied,
// else the one detected in the image. With no image open there is nothing
// to detect a mask in, and the bar says nothing of it.
std::string maskStatus(bool hasImage, bool userMask, const std::string& maskName) {
  if (userMask) return maskName.empty() ? "Mask: supplied" : "Mask: supplied (" + maskName + ")";
  return hasImage ? "Mask: detected" : std::string();
}

}  // namespace

void App::drawTopBar() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float gap = style.ItemSpacing.x;
  const float maskGap = 40.0f * uiScale;
  const float rightButtons =
      buttonWidth("Command line") + buttonWidth("About") + buttonWidth("Quit Program") + 2.0f * gap;
  // Every button keeps its width, so the right-hand ones stay in the
  // window; the two texts are cut to what is left.
  const float buttons = buttonWidth("Open...") + buttonWidth("Open mask...") +
                        buttonWidth("Clear mask") + rightButtons + 4.0f * gap + maskGap;
  const bool userMask = pipeline.mask().has_value();
  const bool hasImage = sourceWidth > 0 || !sourceName.empty();
  const std::string mask = maskStatus(hasImage, userMask, maskName);
  const std::string source = hasImage ? sourceName + "  " + std::to_string(sourceWidth) + "x" +
                                            std::to_string(sourceHeight)
                                      : kNoImageText;
  const TextWidths widths =
      shareRoom(ImGui::GetContentRegionAvail().x - buttons, textWidth(source), textWidth(mask));

  if (ImGui::Button("Open...")) {
    if (auto file = askDialog(fq::chooseImageFile, "Open source image")) openTextureFile(*file);
  }
  ImGui::SameLine();
  fyapp::textInWidth(source, widths.source);

  ImGui::SameLine(0.0f, maskGap);
  if (!mask.empty()) {
    fyapp::textInWidth(mask, widths.mask);
    ImGui::SameLine();
  }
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
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - rightButtons));
  if (ImGui::Button("Command line")) showCommandLine = true;
  ImGui::SameLine();
  if (ImGui::Button("About")) showAbout = true;
  ImGui::SameLine();
  if (ImGui::Button("Quit Program")) glfwSetWindowShouldClose(window(), GLFW_TRUE);
}
