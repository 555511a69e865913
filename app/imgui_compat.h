#pragma once

// The few calls of newer Dear ImGui releases that the panels use, for the
// older release the build may have (Debian 12 ships 1.86). Each is named and
// declared like the newer call and built from what the older one has; with
// a newer ImGui this header adds nothing but textureId.

#include <imgui.h>
// ScrollToItem, still among the internal calls in the releases built with.
#include <imgui_internal.h>

#include <cstdarg>
#include <cstdint>

#if IMGUI_VERSION_NUM < 18971
// Hover flags for tooltips: a tooltip also shows over a disabled item, so a
// tooltip after EndDisabled works.
constexpr int ImGuiHoveredFlags_ForTooltip = ImGuiHoveredFlags_AllowWhenDisabled;

namespace ImGui {

// A separator carrying a label: the text, then a line to the right edge.
inline void SeparatorText(const char* label) {
  TextUnformatted(label);
  SameLine();
  const ImVec2 start = GetCursorScreenPos();
  const float width = GetContentRegionAvail().x > 0 ? GetContentRegionAvail().x : 0;
  const float y = start.y + GetTextLineHeight() * 0.5f;
  GetWindowDrawList()->AddLine(ImVec2(start.x, y), ImVec2(start.x + width, y),
                               GetColorU32(ImGuiCol_Separator));
  Dummy(ImVec2(width, GetTextLineHeight()));
}

// A tooltip for the last item, shown while it is hovered (also when disabled).
inline void SetItemTooltip(const char* fmt, ...) IM_FMTARGS(1);
inline void SetItemTooltip(const char* fmt, ...) {
  if (!IsItemHovered(ImGuiHoveredFlags_ForTooltip)) return;
  va_list args;
  va_start(args, fmt);
  SetTooltipV(fmt, args);
  va_end(args);
}

}  // namespace ImGui
#endif

#if IMGUI_VERSION_NUM < 18900
namespace ImGui {

// An image button whose id is its own, not its texture's, so several
// buttons may show one texture.
inline bool ImageButton(const char* strId, ImTextureID texture, const ImVec2& imageSize,
                        const ImVec2& uv0 = ImVec2(0, 0), const ImVec2& uv1 = ImVec2(1, 1),
                        const ImVec4& background = ImVec4(0, 0, 0, 0),
                        const ImVec4& tint = ImVec4(1, 1, 1, 1)) {
  PushID(strId);
  const bool pressed = ImageButton(texture, imageSize, uv0, uv1, -1, background, tint);
  PopID();
  return pressed;
}

}  // namespace ImGui
#endif

#if IMGUI_VERSION_NUM < 19000
// Child window flags, the ones the panels use.
typedef int ImGuiChildFlags;
enum ImGuiChildFlags_ {
  ImGuiChildFlags_None = 0,
  ImGuiChildFlags_Borders = 1 << 0,
  ImGuiChildFlags_AlwaysUseWindowPadding = 1 << 1,
  ImGuiChildFlags_FrameStyle = 1 << 7,
};

namespace ImGui {

// A child window taking child flags (the older call takes a border flag).
inline bool BeginChild(const char* strId, const ImVec2& size, ImGuiChildFlags childFlags,
                       ImGuiWindowFlags windowFlags = 0) {
  if (childFlags & ImGuiChildFlags_AlwaysUseWindowPadding)
    windowFlags |= ImGuiWindowFlags_AlwaysUseWindowPadding;
  if (!(childFlags & ImGuiChildFlags_FrameStyle))
    return BeginChild(strId, size, (childFlags & ImGuiChildFlags_Borders) != 0, windowFlags);
  // Framed like an input field, as BeginChildFrame draws it.
  const ImGuiStyle& style = GetStyle();
  PushStyleColor(ImGuiCol_ChildBg, style.Colors[ImGuiCol_FrameBg]);
  PushStyleVar(ImGuiStyleVar_ChildRounding, style.FrameRounding);
  PushStyleVar(ImGuiStyleVar_ChildBorderSize, style.FrameBorderSize);
  PushStyleVar(ImGuiStyleVar_WindowPadding, style.FramePadding);
  const bool open =
      BeginChild(strId, size, true, windowFlags | ImGuiWindowFlags_AlwaysUseWindowPadding);
  PopStyleVar(3);
  PopStyleColor();
  return open;
}

}  // namespace ImGui
#endif

namespace fyapp {

// Scrolls the window just enough to bring the last item into view.
inline void scrollLastItemIntoView() {
  ImGui::ScrollToItem();
}

// An OpenGL texture name as ImGui's texture id: a pointer in older releases,
// a 64-bit integer in newer ones; the cast suits both.
inline ImTextureID textureId(std::uint32_t glTexture) {
  return (ImTextureID)(std::uintptr_t)glTexture;
}

}  // namespace fyapp
