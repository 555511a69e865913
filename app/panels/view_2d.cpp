// The view panel's 2D/3D switch, the 2D view (one map, zoomable, pannable,
// optionally tiled 2 x 2) and the thumbnail strip that picks its map.

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "app/app.h"
#include "app/panels/panel_widgets.h"
#include "app/view_geometry.h"

namespace {

using fyapp::ViewVec;

using fyapp::buttonWidth;
using fyapp::checkWidth;
using fyapp::textureId;
using fyapp::textWidth;

// Shows the text as a tooltip for the item submitted just before the call, so each call must
// follow its widget directly; the strip below calls it after EndGroup, so the hover test covers
// the whole thumbnail with its label.
void tooltipOnHover(const char* text) {
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
  }
}

}  // namespace

// Picking 3D marks the scene dirty. In 3D mode the 3D panel is drawn and the function returns, so
// the 2D toolbar and canvas are drawn only in 2D mode.
void App::drawViewPanel() {
  if (ImGui::RadioButton("2D", !view3d)) view3d = false;
  fyapp::sameLineIfFits(checkWidth("3D"));
  if (ImGui::RadioButton("3D", view3d)) {
    view3d = true;
    sceneDirty = true;
  }
  if (view3d) {
    // The 3D panel begins with its "Prop" mode button.
    fyapp::sameLineIfFits(checkWidth("Prop"), 24.0f * uiScale);
    draw3dPanel();
    return;
  }
  draw2dToolbar();
  draw2dCanvas();
}

void App::draw2dToolbar() {
  // These buttons only set state that draw2dCanvas acts on. Fit raises fitRequested, and 1:1 sets
  // NaN pans, which the canvas treats as a request to centre the image at the current zoom.
  fyapp::sameLineIfFits(buttonWidth("Fit"), 24.0f * uiScale);
  if (ImGui::Button("Fit")) fitRequested = true;
  fyapp::sameLineIfFits(buttonWidth("1:1"));
  if (ImGui::Button("1:1")) {
    zoom = 1.0f;
    pan[0] = pan[1] = std::numeric_limits<float>::quiet_NaN();
  }
  fyapp::sameLineIfFits(checkWidth("Tile 2x2"));
  // Tiling doubles the image's extent on each axis, so a fit is requested.
  if (ImGui::Checkbox("Tile 2x2", &tile2x2)) fitRequested = true;
  char zoomText[32];
  // A zoom of 1.5 prints as "150%".
  std::snprintf(zoomText, sizeof zoomText, "%.0f%%", zoom * 100.0f);
  fyapp::sameLineIfFits(textWidth(zoomText));
  ImGui::TextUnformatted(zoomText);

  // The two results are OR-ed, so a change to either checkbox re-uploads every view once.
  bool refresh = ImGui::Checkbox("Gutter mask expanded", &expandGutterView);
  tooltipOnHover(
      "Gutter mask view: the mask grown by the edge band, as the fill uses it (off: the raw "
      "mask)");
  fyapp::sameLineIfFits(checkWidth("Opaque display"));
  refresh |= ImGui::Checkbox("Opaque display", &opaqueDisplay);
  tooltipOnHover("Ignore each map alpha in the 2D views (the maps themselves are not changed)");
  if (refresh) {
    refreshAllViews = true;
    uploadViews();
  }
}

void App::draw2dCanvas() {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Leaves room below for the status area, but the canvas is never shorter than 50 pixels.
  const float height = std::max(50.0f, avail.y - statusHeight(avail.x));
  ImGui::BeginChild("large", ImVec2(0.0f, height), true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ViewTexture& shown = viewTextures[selectedTab];
  const ImVec2 area = ImGui::GetContentRegionAvail();
  // EndChild is still needed on this early return because every BeginChild must be matched. A map
  // with no texture has id 0.
  if (shown.id == 0 || area.x < 1.0f || area.y < 1.0f) {
    ImGui::TextUnformatted("No image yet.");
    ImGui::EndChild();
    return;
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The invisible button covers the whole canvas, so the hover and active checks below refer to
  // it.
  ImGui::InvisibleButton("canvas", area, ImGuiButtonFlags_MouseButtonLeft);
  const float tiles = tile2x2 ? 2.0f : 1.0f;
  const ViewVec canvas{area.x, area.y};
  // With tiling, a 512 x 256 map is laid out as 1024 x 512.
  const ViewVec image{shown.width * tiles, shown.height * tiles};

  // The fit runs before the NaN check, so the pan it clears is recentred in the same frame.
  if (fitRequested) {
    zoom = fyapp::fitZoom(canvas, image);
    pan[0] = pan[1] = std::numeric_limits<float>::quiet_NaN();
    fitRequested = false;
  }
  if (std::isnan(pan[0]) || std::isnan(pan[1])) {
    const ViewVec centred = fyapp::centredPan(canvas, image, zoom);
    pan[0] = centred.x;
    pan[1] = centred.y;
  }
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemHovered() && io.MouseWheel != 0.0f) {
    // The mouse position is made relative to the canvas origin, so the zoom keeps the point under
    // the cursor fixed.
    const ViewVec mouse{io.MousePos.x - origin.x, io.MousePos.y - origin.y};
    const fyapp::ZoomPan zoomed =
        fyapp::zoomAboutPoint(zoom, {pan[0], pan[1]}, mouse, io.MouseWheel);
    zoom = zoomed.zoom;
    pan[0] = zoomed.pan.x;
    pan[1] = zoomed.pan.y;
  }
  // A drag threshold of 0 makes any movement of the held button pan.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
    pan[0] += io.MouseDelta.x;
    pan[1] += io.MouseDelta.y;
  }
  const ViewVec displayed{zoom * image.x, zoom * image.y};
  // Runs every frame after zoom and drag, so the stored pan always stays within what clampPan
  // allows for the displayed size.
  const ViewVec kept = fyapp::clampPan({pan[0], pan[1]}, canvas, displayed);
  pan[0] = kept.x;
  pan[1] = kept.y;

  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The clip rectangle keeps a zoomed-in image inside the canvas.
  draw->PushClipRect(origin, ImVec2(origin.x + area.x, origin.y + area.y), true);
  const ImVec2 min(origin.x + pan[0], origin.y + pan[1]);
  draw->AddImage(textureId(shown.id), min, ImVec2(min.x + displayed.x, min.y + displayed.y),
                 ImVec2(0.0f, 0.0f), ImVec2(tiles, tiles));
  draw->PopClipRect();
  ImGui::EndChild();
}

void App::drawThumbnailStrip() {
  ImGui::BeginChild("thumbs", ImVec2(0.0f, thumbnailStripHeight()), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  const float box = 128.0f * uiScale;
  for (int i = 0; i < kViewTabCount; ++i) {
    if (i > 0) ImGui::SameLine();
    // The per-index ID keeps the widgets of different thumbnails apart.
    ImGui::PushID(i);
    ImGui::BeginGroup();
    drawThumbnail(i, box);
    ImGui::EndGroup();
    if (kViewTabs[i].tooltip != nullptr) tooltipOnHover(kViewTabs[i].tooltip);
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void App::drawThumbnail(int tab, float box) {
  const char* label = kViewTabs[tab].label;
  if (tab == 0 && editedParams.gutter.enabled) label = "Generator input (gutters filled)";
  const ViewTexture& slot = viewTextures[tab];
  const ViewVec size = fyapp::thumbnailSize(slot.width, slot.height, box, 256.0f * uiScale);
  const float labelWidth = textWidth(label);
  // Example: a label 160 wide and a picture 128 wide give a column of 160, and the picture is
  // drawn 16 to the right of the column start.
  const float pictureWidth = slot.id != 0 ? size.x : box;
  const float column = std::max(labelWidth, pictureWidth);
  const ImVec2 start = ImGui::GetCursorPos();

  if (slot.id != 0) {
    ImGui::SetCursorPos(
        ImVec2(start.x + (column - size.x) / 2.0f, start.y + (box - size.y) / 2.0f));
    const bool shown = tab == selectedTab;
    const ImVec4 background = shown ? ImVec4(0.26f, 0.59f, 0.98f, 1.0f) : ImVec4(0, 0, 0, 0);
    if (ImGui::ImageButton(textureId(slot.id), ImVec2(size.x, size.y), ImVec2(0, 0), ImVec2(1, 1),
                           -1, background)) {
      // Zoom and pan were set for the previous map's size, so switching to a map of another size
      // requests a fit.
      const ViewTexture& before = viewTextures[selectedTab];
      if (before.width != slot.width || before.height != slot.height) fitRequested = true;
      selectedTab = tab;
    }
    if (shown) {
      const ImVec2 min = ImGui::GetItemRectMin();
      const ImVec2 max = ImGui::GetItemRectMax();
      // The selected thumbnail gets a 3-pixel frame just outside its button.
      ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 3.0f, min.y - 3.0f),
                                          ImVec2(max.x + 3.0f, max.y + 3.0f),
                                          ImGui::GetColorU32(ImGuiCol_HeaderActive), 0.0f, 0, 3.0f);
    }
    // The cursor moves to a fixed distance below the box whatever the picture's height, so the
    // labels of all thumbnails line up.
    ImGui::SetCursorPos(ImVec2(start.x, start.y + box + 2.0f * ImGui::GetStyle().FramePadding.y));
  } else {
    // A slot without a texture shows a disabled "-" box of the full box size, centred in its
    // column.
    ImGui::SetCursorPos(ImVec2(start.x + (column - box) / 2.0f, start.y));
    ImGui::BeginDisabled();
    ImGui::Button("-", ImVec2(box, box));
    ImGui::EndDisabled();
  }
  ImGui::SetCursorPosX(start.x + (column - labelWidth) / 2.0f);
  ImGui::TextUnformatted(label);
}
