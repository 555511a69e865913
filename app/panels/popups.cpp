// The modal popups, drawn once per frame after the panels: the message
// queue one message at a time, the export's overwrite question, About, the
// command-line help and the "UV atlas detected" suggestion.

#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "cli/help_text.h"

namespace {

void wrappedText(const std::string& text, float wrapWidth) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrapWidth);
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopTextWrapPos();
}

// A read-only multi-line field "##<id>" as large as its text, in a view of
// the given size that scrolls both ways: the field alone shows no horizontal
// scrollbar and would cut long lines at its right edge.
void readOnlyTextView(const char* id, const std::string& text, const ImVec2& size) {
  ImGui::BeginChild(id, size, false, ImGuiWindowFlags_HorizontalScrollbar);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 textSize = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
  const ImVec2 room = ImGui::GetContentRegionAvail();
  // Besides the frame padding, the field keeps room for the text cursor and
  // for one line more than the text.
  const ImVec2 field(
      std::max(room.x, textSize.x + 2.0f * style.FramePadding.x + 2.0f),
      std::max(room.y, textSize.y + 2.0f * style.FramePadding.y + ImGui::GetTextLineHeight()));
  // The library wants a writable buffer even for a read-only field; one
  // copy serves, as one such field is shown at a time.
  static std::string shown;
  shown = text;
  ImGui::InputTextMultiline((std::string("##") + id).c_str(), shown.data(), shown.size() + 1, field,
                            ImGuiInputTextFlags_ReadOnly);
  ImGui::EndChild();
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
  openNextModal();
  drawMessagePopups();
  drawOverwritePopup();
  drawAboutPopup();
  drawCommandLinePopup();
  drawAtlasPopup();
}

// The library keeps one popup per level: opening one while another is open
// replaces it, and what it showed or asked would be lost. So a request waits
// until no popup is open, and a waiting message goes before the others.
void App::openNextModal() {
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
  if (!messages.empty()) {
    ImGui::OpenPopup(messages.front().kind == kMessageNotice ? "Notice" : "Error");
  } else if (openOverwritePopup) {
    openOverwritePopup = false;
    ImGui::OpenPopup("Overwrite files?");
  } else if (showAbout) {
    showAbout = false;
    ImGui::OpenPopup("About");
  } else if (showCommandLine) {
    showCommandLine = false;
    ImGui::OpenPopup("Command line");
  } else if (showAtlasPopup) {
    showAtlasPopup = false;
    atlasDontShowAgain = false;
    ImGui::OpenPopup("UV atlas detected");
  }
}

void App::drawMessagePopups() {
  const float s = uiScale;
  for (const char* name : {"Error", "Notice"}) {
    centreNextPopup();
    ImGui::SetNextWindowSizeConstraints(ImVec2(360.0f * s, 0.0f), ImVec2(640.0f * s, 600.0f * s));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) continue;
    const AppMessage front = messages.empty() ? AppMessage{} : messages.front();
    wrappedText(front.text, 600.0f * s);
    const auto closeFront = [this] {
      if (!messages.empty()) messages.erase(messages.begin());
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
  centreNextPopup();
  ImGui::SetNextWindowSize(ImVec2(760.0f * s, 520.0f * s), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal("Command line", nullptr)) return;
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted("BrindlemoorCLI sits next to Brindlemoor. Run it from a terminal.");
  ImGui::PopTextWrapPos();
  const std::string& help = commandLineHelp();
  readOnlyTextView("clihelp", help, ImVec2(-1.0f, -ImGui::GetFrameHeightWithSpacing()));
  if (ImGui::Button("Copy", ImVec2(120.0f * s, 0.0f))) ImGui::SetClipboardText(help.c_str());
  ImGui::SameLine();
  if (ImGui::Button("Close", ImVec2(120.0f * s, 0.0f))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void App::drawAtlasPopup() {
  const float s = uiScale;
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
