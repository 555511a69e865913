// The presets row of the controls panel: a combo of the presets folder's
// files, read again each time it opens, and the Save and Load buttons.

#include <imgui.h>

#include "app/app.h"
#include "core/preset.h"

void App::drawPresetsPanel() {
  ImGui::PushID("presets");
  std::optional<std::filesystem::path> chosen;
  ImGui::SetNextItemWidth(160.0f * uiScale);
  if (ImGui::BeginCombo("Presets", "Choose...")) {
    if (ImGui::IsWindowAppearing()) presetFiles = fw::listPresetFiles(presetsFolder());
    if (presetFiles.empty()) ImGui::TextDisabled("(no presets in the presets folder)");
    for (std::size_t i = 0; i < presetFiles.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const std::string stem = fw::toUtf8(presetFiles[i].stem());
      if (ImGui::Selectable(stem.c_str())) chosen = presetFiles[i];
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (chosen) applyPresetFile(*chosen);

  if (ImGui::Button("Save preset...")) savePresetAs();
  ImGui::SameLine();
  if (ImGui::Button("Load preset...")) {
    if (auto file = askDialog(fq::choosePresetFile, "Load preset", presetsFolder())) {
      applyPresetFile(*file);
    }
  }
  ImGui::PopID();
}
