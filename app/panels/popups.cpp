// The modal popups, drawn once per frame after the panels: the message
// queue one message at a time, the export's overwrite question, About, the
// command-line help and the "UV atlas detected" suggestion.

#include <imgui.h>

#include "app/app.h"
#include "cli/help_text.h"

namespace {

void wrappedText(const std::string& text, float wrapWidth) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrapWidth);
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopTextWrapPos();
}

void centreNextPopup() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

const std::string& commandLineHelp() {
  static const std::string help = fwrun::helpText();
  return help;
}

// The name a Work-folder offer shows: the last component, or the whole path.
std::string folderLabel(const std::filesystem::path& folder) {
  std::filesystem::path name = folder.filename();
  if (name.empty()) name = folder.parent_path().filename();
  return fw::toUtf8(name.empty() ? folder : name);
}

}  // namespace

void App::drawModals() {
  drawMessagePopups();
  drawOverwritePopup();
  drawAboutPopup();
  drawCommandLinePopup();
  drawAtlasPopup();
}

void App::drawMessagePopups() {
  const float s = uiScale;
  if (!messages.empty() && !messagePopupOpen) {
    ImGui::OpenPopup(messages.front().kind == kMessageNotice ? "Notice" : "Error");
    messagePopupOpen = true;
  }
  for (const char* name : {"Error", "Notice"}) {
    centreNextPopup();
    ImGui::SetNextWindowSizeConstraints(ImVec2(360.0f * s, 0.0f), ImVec2(640.0f * s, 600.0f * s));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) continue;
    const AppMessage front = messages.empty() ? AppMessage{} : messages.front();
    wrappedText(front.text, 600.0f * s);
    const auto closeFront = [this] {
      if (!messages.empty()) messages.erase(messages.begin());
      messagePopupOpen = false;
      ImGui::CloseCurrentPopup();
    };
    if (!front.path.empty()) {
      const std::string offer = "Use " + folderLabel(front.path) + " as Work folder";
      if (ImGui::Button(offer.c_str())) {
        closeFront();
        setWorkFolder(front.path);
      }
      ImGui::SameLine();
    }
    if (ImGui::Button("OK", ImVec2(120.0f * s, 0.0f))) closeFront();
    ImGui::EndPopup();
  }
}

void App::drawAboutPopup() {
  const float s = uiScale;
  if (showAbout) {
    ImGui::OpenPopup("About");
    showAbout = false;
  }
  centreNextPopup();
  if (!ImGui::BeginPopupModal("About", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(fyapp::kWindowTitle);
  wrappedText(
      "Makes the normal, ambient-occlusion, specular and displacement maps of Hexrally Rampage "
      "from a colour texture, and shows them on the game's models, terrain and trucks.",
      600.0f * s);
  if (ImGui::Button("OK", ImVec2(120.0f * s, 0.0f))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void App::drawCommandLinePopup() {
  const float s = uiScale;
  if (showCommandLine) {
    ImGui::OpenPopup("Command line");
    showCommandLine = false;
  }
  centreNextPopup();
  ImGui::SetNextWindowSize(ImVec2(760.0f * s, 520.0f * s), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal("Command line", nullptr)) return;
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(
      "BrindlemoorCLI.exe sits next to Brindlemoor.exe. Run it from a terminal.");
  ImGui::PopTextWrapPos();
  const std::string& help = commandLineHelp();
  const float buttonRow = ImGui::GetFrameHeightWithSpacing();
  // The field is read-only; the library wants a writable buffer all the same.
  static std::string shown;
  shown = help;
  ImGui::InputTextMultiline("##clihelp", shown.data(), shown.size() + 1, ImVec2(-1.0f, -buttonRow),
                            ImGuiInputTextFlags_ReadOnly);
  if (ImGui::Button("Copy", ImVec2(120.0f * s, 0.0f))) ImGui::SetClipboardText(help.c_str());
  ImGui::SameLine();
  if (ImGui::Button("Close", ImVec2(120.0f * s, 0.0f))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void App::drawAtlasPopup() {
  const float s = uiScale;
  if (showAtlasPopup && messages.empty() && !messagePopupOpen) {
    ImGui::OpenPopup("UV atlas detected");
    showAtlasPopup = false;
    atlasDontShowAgain = false;
  }
  centreNextPopup();
  if (!ImGui::BeginPopupModal("UV atlas detected", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    return;
  }
  for (const std::string& warning : pipeline.warnings()) {
    if (fyapp::mentionsUvAtlas(warning)) wrappedText(warning, 600.0f * s);
  }
  ImGui::Checkbox("Don't show this again", &atlasDontShowAgain);
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(
        "You can turn this warning back on with \"Show the atlas warning\" in the Gutter-aware "
        "section.\nYour gutter settings are not changed either way.");
    ImGui::EndTooltip();
  }
  const auto rememberChoice = [this] {
    if (atlasDontShowAgain && !settings.hideAtlasWarning) {
      settings.hideAtlasWarning = true;
      settingsDirty = true;
    }
    ImGui::CloseCurrentPopup();
  };
  if (ImGui::Button("Enable gutter-aware")) {
    editedParams.gutter.enabled = true;
    rememberChoice();
  }
  ImGui::SameLine();
  if (ImGui::Button("Keep off")) rememberChoice();
  ImGui::EndPopup();
}
