// The export panel: where Save would write, the name of every map, the map
// switches, the name patterns or the extras folder, the format, the user's
// own AO file, the live plan's issues, the Save button and the result lines.

#include <imgui.h>

#include <cstring>

#include "app/app.h"
#include "app/panels/panel_widgets.h"
#include "game/path_checks.h"
#include "game/texture_list.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPatternBytes = 128;

// Whether a result line of the last export names the file: it exists
// because it was just written.
bool justWritten(const std::vector<AppMessage>& results, const fs::path& file) {
  const std::string key = fy::pathKey(file);
  for (const AppMessage& line : results) {
    if (!line.path.empty() && fy::pathKey(line.path) == key) return true;
  }
  return false;
}

// A folder dialog; the chosen folder, or nothing with a failure pushed.
std::optional<fs::path> askFolder(App& app, const char* title) {
  std::string error;
  fq::DialogResult folder = fq::chooseFolder(app.services.dialogs, app.window(), title, &error);
  if (!folder && !error.empty()) app.pushError(error);
  return folder;
}

}  // namespace

void App::drawExportMapCheckbox(const ExportRequest& request, const char* label, int kind,
                                bool* value, bool forced) {
  const std::string text =
      exportFileName(request, kind) + "  (" + label + ")##" + std::to_string(kind);
  if (forced) {
    bool ticked = true;
    ImGui::BeginDisabled();
    ImGui::Checkbox(text.c_str(), &ticked);
    ImGui::EndDisabled();
    return;
  }
  bool shown = *value;
  if (ImGui::Checkbox(text.c_str(), &shown)) {
    *value = shown;
    settingsDirty = true;
  }
}

void App::drawNamePatternField(const char* label, std::string& pattern) {
  char buffer[kPatternBytes] = {};
  const std::string shown = fyapp::cutUtf8(pattern, kPatternBytes - 1);
  std::memcpy(buffer, shown.data(), shown.size());
  ImGui::SetNextItemWidth(-(90.0f * uiScale));
  if (ImGui::InputText(label, buffer, sizeof buffer)) {
    pattern = fyapp::cutUtf8(buffer, kPatternBytes - 1);
    settingsDirty = true;
  }
}

void App::drawExportPanel() {
  if (!ImGui::CollapsingHeader("Export", ImGuiTreeNodeFlags_DefaultOpen)) return;
  ImGui::PushID("export");
  const float s = uiScale;
  ExportSettings& options = settings.exportSettings;
  const bool style = editedParams.hexrallyStyle;

  const fs::path folder = exportFolder();
  ImGui::Text("Folder: %s", folder.empty() ? "(none chosen)" : fw::toUtf8(folder).c_str());
  if (ImGui::Button("Change...##folder")) {
    if (std::optional<fs::path> chosen = askFolder(*this, "Export folder")) {
      exportFolderOverride = *chosen;
      exportOverrideKey = listFolderKey();
    }
  }
  ImGui::SameLine();
  const bool overrideApplies =
      !exportFolderOverride.empty() && exportOverrideKey == listFolderKey();
  const bool noDefault = !style && (settings.textureSource == fy::kGameArtSource ||
                                    settings.textureSource == fy::kWorkArtSource);
  ImGui::BeginDisabled(!overrideApplies);
  if (ImGui::Button(noDefault ? "Clear###listfolder" : "List folder###listfolder")) {
    exportFolderOverride.clear();
  }
  fyapp::itemTooltip(noDefault
                         ? "Forget this folder. With Hexrally style off, Game Art and Work Art "
                           "have no default folder: pick one with Change..."
                         : "Save into the folder the texture list shows.");
  ImGui::EndDisabled();

  const std::string sourceFile = exportSourceName();
  if (sourceFile.empty()) {
    ImGui::TextDisabled("Name: (no texture loaded)");
  } else {
    ImGui::Text("Name: %s", fileStem(sourceFile).c_str());
  }

  const ExportRequest request = makeExportRequest();
  if (style) {
    drawExportMapCheckbox(request, "normal + mask", kExportNormal, nullptr, true);
    drawExportMapCheckbox(request, "AO", kExportAo, &options.ao, false);
    const std::string extras = "Also save " + exportFileName(request, kExportSpecular) + " / " +
                               exportFileName(request, kExportDisplacement) + "##extras";
    if (ImGui::Checkbox(extras.c_str(), &options.extras)) settingsDirty = true;
    ImGui::BeginDisabled(!options.extras);
    ImGui::Text("Extras folder: %s", fw::toUtf8(extrasFolder()).c_str());
    if (ImGui::Button("Change...##extras")) {
      if (std::optional<fs::path> chosen = askFolder(*this, "Extras folder")) {
        options.extrasFolder = *chosen;
        settingsDirty = true;
      }
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(options.extrasFolder.empty());
    if (ImGui::Button("Default##extras")) {
      options.extrasFolder.clear();
      settingsDirty = true;
    }
    ImGui::EndDisabled();
    ImGui::EndDisabled();
  } else {
    drawExportMapCheckbox(request, "normal", kExportNormal, &options.normalFree, false);
    drawExportMapCheckbox(request, "AO", kExportAo, &options.aoFree, false);
    drawExportMapCheckbox(request, "specular", kExportSpecular, &options.specularFree, false);
    drawExportMapCheckbox(request, "displacement", kExportDisplacement, &options.displacementFree,
                          false);
    ImGui::TextUnformatted("Name patterns ({stem} is the texture name):");
    drawNamePatternField("normal", options.patterns.normal);
    drawNamePatternField("AO", options.patterns.ao);
    drawNamePatternField("specular", options.patterns.specular);
    drawNamePatternField("displacement", options.patterns.displacement);
  }

  static const char* const kFormats[] = {"PNG", "TGA"};
  int format = options.format == kExportTga ? 1 : 0;
  ImGui::SetNextItemWidth(100.0f * s);
  if (ImGui::Combo("Format", &format, kFormats, 2)) {
    options.format = format == 1 ? kExportTga : kExportPng;
    settingsDirty = true;
  }

  if (ImGui::Button("Use my own AO file...")) chooseBakedAo();
  ImGui::SameLine();
  ImGui::BeginDisabled(bakedAoForCurrent() == nullptr);
  if (ImGui::Button("x##bakedao")) {
    bakedAo.erase(bakedAoKey());
    previewTexturesDirty = true;
    planDirty = true;
  }
  fyapp::itemTooltip("Clear: use the generated AO again");
  ImGui::EndDisabled();
  const auto baked = bakedAo.find(bakedAoKey());
  if (baked != bakedAo.end()) {
    const fw::Image& image = baked->second.image;
    ImGui::Text("AO: %s (%dx%d)", baked->second.fileName.c_str(), image.width, image.height);
    if (image.channels > 2) {
      ImGui::TextColored(fyapp::kAmber, "using the red channel of %s (the game reads red)",
                         baked->second.fileName.c_str());
    }
  }

  refreshExportPlan(false);
  if (!planError.empty()) fyapp::wrappedColouredText(fyapp::kRed, planError);
  for (const ExportIssue& issue : exportPlan.issues) {
    fyapp::wrappedColouredText(fyapp::kAmber, "! " + issue.message);
  }
  for (const PlannedFile& file : exportPlan.files) {
    for (const ExportIssue& issue : file.issues) {
      if (issue.code == ExportIssueCode::TargetExists && justWritten(exportResults, file.path)) {
        continue;
      }
      fyapp::wrappedColouredText(fyapp::kAmber, "! " + issue.message);
    }
  }

  ImGui::BeginDisabled(sourceFile.empty() || !pipeline.hasOutput(fw::PipelineNode::Normal));
  if (ImGui::Button("Save", ImVec2(120.0f * s, 0.0f))) requestExportSave();
  ImGui::EndDisabled();
  for (const AppMessage& line : exportResults) {
    fyapp::wrappedColouredText(line.kind == kMessageNotice ? fyapp::kGreen : fyapp::kRed,
                               line.text);
  }
  ImGui::PopID();
}

namespace fyapp {

std::string cutUtf8(std::string text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Back off over the continuation bytes of a character that the cut would
  // split, so that the text stays valid UTF-8 (the settings writer refuses
  // anything else).
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace fyapp
