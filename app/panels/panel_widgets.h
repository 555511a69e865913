#pragma once

// Small drawing helpers shared by the panels.
// User text (paths, names, messages) is never used as a format string.

#include <string>

#include "app/imgui_compat.h"

namespace fyapp {

inline const ImVec4 kAmber(1.0f, 0.85f, 0.3f, 1.0f);
inline const ImVec4 kRed(1.0f, 0.45f, 0.35f, 1.0f);
inline const ImVec4 kGreen(0.55f, 0.9f, 0.55f, 1.0f);

// The widths that sameLineIfFits needs of a text, of a checkbox or radio
// button and of a button.
inline float textWidth(const char* text) {
  return ImGui::CalcTextSize(text).x;
}
inline float checkWidth(const char* label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + textWidth(label);
}
inline float buttonWidth(const char* label) {
  return 2.0f * ImGui::GetStyle().FramePadding.x + textWidth(label);
}

inline void textOf(const std::string& text) {
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
}

// Text wrapped at the right edge of the content region.
inline void wrappedText(const std::string& text) {
  ImGui::PushTextWrapPos(0.0f);
  textOf(text);
  ImGui::PopTextWrapPos();
}

inline void wrappedColouredText(const ImVec4& colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  wrappedText(text);
  ImGui::PopStyleColor();
}

}  // namespace fyapp
