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
inline float textWidth(const std::string& text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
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

// Texts of a line that may be longer than the panel is wide (a path, a
// reason, a name) are drawn so that all of them can be read: plain lines
// wrap (above); a text that must stay on one line (a list row, a checkbox
// label, the top bar) shows whole in a tooltip when it is cut.

// The x on screen where the current window's content region ends.
inline float contentRight() {
  return ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
}

// While the last item is hovered (also when disabled), a tooltip with the
// whole text, wrapped at a readable width.
inline void wholeTextTooltip(const std::string& text) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
  textOf(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// The tooltip above for a one-line text drawn up to x = `textRight` with
// the last item, when the window's content region cuts it.
inline void wholeTextTooltipIfCut(const std::string& text, float textRight) {
  if (textRight > contentRight()) wholeTextTooltip(text);
}

// The same for the label that the last item draws at its right end (a
// slider's, a combo's): the text before any "##".
inline void labelTooltipIfCut(const std::string& label) {
  wholeTextTooltipIfCut(label.substr(0, label.find("##")), ImGui::GetItemRectMax().x);
}

// The text as it fits in `width` pixels on one line: whole, or its start
// (never half a UTF-8 character) followed by "...".
inline std::string fitToWidth(const std::string& text, float width) {
  if (textWidth(text) <= width) return text;
  constexpr const char* kEllipsis = "...";
  const char* fits = text.c_str();
  const float room = width - textWidth(kEllipsis);
  if (room > 0.0f) {
    ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, text.c_str(),
                                    text.c_str() + text.size(), &fits);
  }
  return std::string(text.c_str(), fits) + kEllipsis;
}

// A one-line text in at most `width` pixels, cut as fitToWidth does; a cut
// text shows whole in the tooltip of its item.
inline void textInWidth(const std::string& text, float width) {
  const std::string shown = fitToWidth(text, width);
  textOf(shown);
  if (shown != text) wholeTextTooltip(text);
}

// A checkbox whose label (the text before any "##") may be cut by the
// panel's edge; the label then shows whole in a tooltip.
inline bool checkboxWithLongLabel(const std::string& label, const std::string& idSuffix,
                                  bool* value) {
  const bool changed = ImGui::Checkbox((label + idSuffix).c_str(), value);
  wholeTextTooltipIfCut(label, ImGui::GetItemRectMax().x);
  return changed;
}

}  // namespace fyapp
