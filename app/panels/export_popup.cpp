// The export's "Overwrite files?" question: the planned files that exist,
// and the answer that writes the confirmed plan or only notes the refusal.

#include <imgui.h>

#include "app/app.h"

void App::drawOverwritePopup() {
  const float s = uiScale;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Overwrite files?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    return;
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 600.0f * s);
  ImGui::TextUnformatted("These files already exist and will be replaced:");
  for (const std::string& file : existingFiles) {
    ImGui::Bullet();
    ImGui::TextUnformatted(file.c_str(), file.c_str() + file.size());
  }
  ImGui::PopTextWrapPos();
  if (ImGui::Button("Overwrite", ImVec2(120.0f * s, 0.0f))) {
    ImGui::CloseCurrentPopup();
    doExportSave(true);
    revealExportResults = true;
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(120.0f * s, 0.0f))) {
    exportResults.push_back(AppMessage{kMessageNotice, "Save cancelled; nothing was written.", {}});
    revealExportResults = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
