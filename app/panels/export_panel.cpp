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

}  // namespace

void App::drawExportMapCheckbox(const ExportRequest& request, const char* label, int kind,
                                bool* value, bool forced) {
  const std::string text = exportFileName(request, kind) + "  (" + label + ")";
  const std::string id = "##" + std::to_string(kind);
  if (forced) {
    bool ticked = true;
    ImGui::BeginDisabled();
    fyapp::checkboxWithLongLabel(text, id, &ticked);
    ImGui::EndDisabled();
    return;
  }
  bool shown = *value;
  if (fyapp::checkboxWithLongLabel(text, id, &shown)) {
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

namespace {

// The destination: the folder line, its chooser and the button that goes
// back to the list's own folder.
void drawFolderRows(App& app) {
  const fs::path folder = app.exportFolder();
  fyapp::wrappedText("Folder: " + (folder.empty() ? "(none chosen)" : fw::toUtf8(folder)));
  if (ImGui::Button("Change...##folder")) {
    if (fq::DialogResult chosen = app.askDialog(fq::chooseFolder, "Export folder")) {
      app.exportFolderOverride = *chosen;
      app.exportOverrideKey = app.listFolderKey();
    }
  }
  ImGui::SameLine();
  const bool overrideApplies =
      !app.exportFolderOverride.empty() && app.exportOverrideKey == app.listFolderKey();
  const int source = app.settings.textureSource;
  const bool noDefault = !app.editedParams.hexrallyStyle &&
                         (source == fy::kGameArtSource || source == fy::kWorkArtSource);
  ImGui::BeginDisabled(!overrideApplies);
  if (ImGui::Button(noDefault ? "Clear###listfolder" : "List folder###listfolder")) {
    app.exportFolderOverride.clear();
  }
  ImGui::SetItemTooltip("%s", noDefault ? "Forget this folder. With Hexrally style off, Game Art "
                                          "and Work Art have no default folder: pick one with "
                                          "Change..."
                                        : "Save into the folder the texture list shows.");
  ImGui::EndDisabled();
}

// The game's style: the normal map always, the AO map, and the extras with
// their folder.
void drawGameStyleMaps(App& app, const ExportRequest& request) {
  ExportSettings& options = app.settings.exportSettings;
  app.drawExportMapCheckbox(request, "normal + mask", kExportNormal, nullptr, true);
  app.drawExportMapCheckbox(request, "AO", kExportAo, &options.ao, false);
  const std::string extras = "Also save " + exportFileName(request, kExportSpecular) + " / " +
                             exportFileName(request, kExportDisplacement);
  if (fyapp::checkboxWithLongLabel(extras, "##extras", &options.extras)) app.settingsDirty = true;
  ImGui::BeginDisabled(!options.extras);
  fyapp::wrappedText("Extras folder: " + fw::toUtf8(app.extrasFolder()));
  if (ImGui::Button("Change...##extras")) {
    if (fq::DialogResult chosen = app.askDialog(fq::chooseFolder, "Extras folder")) {
      options.extrasFolder = *chosen;
      app.settingsDirty = true;
    }
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(options.extrasFolder.empty());
  if (ImGui::Button("Default##extras")) {
    options.extrasFolder.clear();
    app.settingsDirty = true;
  }
  ImGui::EndDisabled();
  ImGui::EndDisabled();
}

// Free style: the four map switches and their name patterns.
void drawFreeStyleMaps(App& app, const ExportRequest& request) {
  ExportSettings& options = app.settings.exportSettings;
  app.drawExportMapCheckbox(request, "normal", kExportNormal, &options.normalFree, false);
  app.drawExportMapCheckbox(request, "AO", kExportAo, &options.aoFree, false);
  app.drawExportMapCheckbox(request, "specular", kExportSpecular, &options.specularFree, false);
  app.drawExportMapCheckbox(request, "displacement", kExportDisplacement, &options.displacementFree,
                            false);
  ImGui::TextUnformatted("Name patterns ({stem} is the texture name):");
  app.drawNamePatternField("normal", options.patterns.normal);
  app.drawNamePatternField("AO", options.patterns.ao);
  app.drawNamePatternField("specular", options.patterns.specular);
  app.drawNamePatternField("displacement", options.patterns.displacement);
}

void drawFormatCombo(App& app) {
  static const char* const kFormats[] = {"PNG", "TGA"};
  ExportSettings& options = app.settings.exportSettings;
  int format = options.format == kExportTga ? 1 : 0;
  ImGui::SetNextItemWidth(100.0f * app.uiScale);
  if (ImGui::Combo("Format", &format, kFormats, 2)) {
    options.format = format == 1 ? kExportTga : kExportPng;
    app.settingsDirty = true;
  }
}

// The user's own AO file: choose, clear, and what it is.
void drawBakedAoRows(App& app) {
  if (ImGui::Button("Use my own AO file...")) app.chooseBakedAo();
  ImGui::SameLine();
  ImGui::BeginDisabled(app.bakedAoForCurrent() == nullptr);
  if (ImGui::Button("x##bakedao")) {
    app.bakedAo.erase(app.bakedAoKey());
    app.previewTexturesDirty = true;
    app.planDirty = true;
  }
  ImGui::SetItemTooltip("%s", "Clear: use the generated AO again");
  ImGui::EndDisabled();
  const auto baked = app.bakedAo.find(app.bakedAoKey());
  if (baked == app.bakedAo.end()) return;
  const fw::Image& image = baked->second.image;
  const std::string& name = baked->second.fileName;
  fyapp::wrappedText("AO: " + name + " (" + std::to_string(image.width) + "x" +
                     std::to_string(image.height) + ")");
  if (image.channels > 2) {
    fyapp::wrappedColouredText(fyapp::kAmber,
                               "using the red channel of " + name + " (the game reads red)");
  }
}

// The live plan's error and issues. A file that Save refuses to write says
// so with Save's reason instead of that it already exists; a file's
// target-exists issue is also left out while a result line shows it was
// just written.
void drawPlanIssues(const App& app) {
  if (!app.planError.empty()) fyapp::wrappedColouredText(fyapp::kRed, app.planError);
  for (const ExportIssue& issue : app.exportPlan.issues) {
    fyapp::wrappedColouredText(fyapp::kAmber, "! " + issue.message);
  }
  for (std::size_t i = 0; i < app.exportPlan.files.size(); ++i) {
    const PlannedFile& file = app.exportPlan.files[i];
    const std::string& refusal = app.planRefusals[i];
    if (!refusal.empty()) {
      fyapp::wrappedColouredText(fyapp::kAmber, "! Will not be written: " + refusal);
    }
    for (const ExportIssue& issue : file.issues) {
      if (issue.code == ExportIssueCode::TargetExists &&
          (!refusal.empty() || justWritten(app.exportResults, file.path))) {
        continue;
      }
      fyapp::wrappedColouredText(fyapp::kAmber, "! " + issue.message);
    }
  }
}

// The result lines of the last Save. Lines that Save has just given are
// scrolled into view: they come below the Save button, where the column
// often ends.
void drawExportResults(App& app) {
  ImGui::BeginGroup();
  for (const AppMessage& line : app.exportResults) {
    fyapp::wrappedColouredText(line.kind == kMessageNotice ? fyapp::kGreen : fyapp::kRed,
                               line.text);
  }
  ImGui::EndGroup();
  if (app.revealExportResults && !app.exportResults.empty()) fyapp::scrollLastItemIntoView();
  app.revealExportResults = false;
}

}  // namespace

void App::drawExportPanel() {
  if (!ImGui::CollapsingHeader("Export", ImGuiTreeNodeFlags_DefaultOpen)) return;
  ImGui::PushID("export");
  drawFolderRows(*this);
  const std::string sourceFile = exportSourceName();
  if (sourceFile.empty()) {
    ImGui::TextDisabled("Name: (no texture loaded)");
  } else {
    fyapp::wrappedText("Name: " + fileStem(sourceFile));
  }
  const ExportRequest request = makeExportRequest();
  if (editedParams.hexrallyStyle) {
    drawGameStyleMaps(*this, request);
  } else {
    drawFreeStyleMaps(*this, request);
  }
  drawFormatCombo(*this);
  drawBakedAoRows(*this);

  refreshExportPlan(false);
  drawPlanIssues(*this);
  ImGui::BeginDisabled(sourceFile.empty() || !pipeline.hasOutput(fw::PipelineNode::Normal));
  if (ImGui::Button("Save", ImVec2(120.0f * uiScale, 0.0f))) {
    requestExportSave();
    // Asked to overwrite, there is nothing new to show until the answer.
    revealExportResults = !openOverwritePopup;
  }
  ImGui::EndDisabled();
  drawExportResults(*this);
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
