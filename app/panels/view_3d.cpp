// The 3D view: the open model, truck or a terrain patch drawn by the
// renderers into an off-screen target of exactly the canvas's size in
// framebuffer pixels, with an orbit camera driven by the mouse.

#include "app/panels/view_3d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/panels/panel_widgets.h"

namespace {

using fyapp::buttonWidth;
using fyapp::checkWidth;
using fyapp::textWidth;

// The canvas needs the mouse wheel for zooming, so scrolling is turned off.
constexpr ImGuiWindowFlags kCanvasFlags =
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

void App::draw3dPanel() {
  // The modes are saved before the radio buttons are drawn. The comparison afterwards sets the
  // dirty flags once for any change of mode.
  const bool wasTerrain = terrainMode;
  const bool wasTruck = truckMode;
  // The caller has placed the first button beside the 2D/3D switch.
  if (ImGui::RadioButton("Prop", !terrainMode && !truckMode) && (terrainMode || truckMode)) {
    terrainMode = false;
    truckMode = false;
  }
  fyapp::sameLineIfFits(checkWidth("Truck"));
  const bool noTruckSource = !hasGameOrWorkFolder();
  ImGui::BeginDisabled(noTruckSource);
  if (ImGui::RadioButton("Truck", truckMode) && !truckMode) {
    truckMode = true;
    terrainMode = false;
  }
  ImGui::EndDisabled();
  // The tooltip attaches to the Truck button, which is the last item, and is shown even while that
  // button is disabled.
  if (noTruckSource) ImGui::SetItemTooltip("%s", "Trucks need the game folder or a Work folder.");
  fyapp::sameLineIfFits(checkWidth("Terrain"));
  if (ImGui::RadioButton("Terrain", terrainMode) && !terrainMode) {
    terrainMode = true;
    truckMode = false;
  }
  if (terrainMode != wasTerrain || truckMode != wasTruck) {
    textureEntriesDirty = true;
    reframeRequested = true;
    sceneDirty = true;
  }
  fyapp::sameLineIfFits(buttonWidth("Reset view"));
  if (ImGui::Button("Reset view")) frameCamera();
  const char* usage = "drag to orbit, wheel to zoom";
  fyapp::sameLineIfFits(textWidth(usage));
  ImGui::TextDisabled("%s", usage);

  const ImGuiStyle& style = ImGui::GetStyle();
  const float infoHeight =
      2.0f * style.WindowPadding.y + 9.0f * ImGui::GetTextLineHeightWithSpacing();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float canvasHeight =
      std::max(50.0f, avail.y - statusHeight(avail.x) - infoHeight - style.ItemSpacing.y);
  ImGui::BeginChild("large3d", ImVec2(0.0f, canvasHeight), true, kCanvasFlags);
  syncPreview();
  draw3dCanvas();
  ImGui::EndChild();
  ImGui::BeginChild("info3d", ImVec2(0.0f, infoHeight), true);
  draw3dInfoPanel();
  ImGui::EndChild();
}

void App::draw3dCanvas() {
  const ImVec2 area = ImGui::GetContentRegionAvail();
  if (area.x < 1.0f || area.y < 1.0f) return;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("canvas3d", area, ImGuiButtonFlags_MouseButtonLeft);
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
    fyapp::orbitByDrag(camera, io.MouseDelta.x, io.MouseDelta.y);
  }
  if (ImGui::IsItemHovered() && io.MouseWheel != 0.0f) fyapp::zoomByWheel(camera, io.MouseWheel);

  try {
    const std::array<int, 2> size = fyapp::previewTargetSize(
        area.x, area.y, io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y);
    if (size[0] != previewTarget.colour.width || size[1] != previewTarget.colour.height) {
      // The old target is replaced by an empty one before the new target is built.
      previewTarget = fw::RenderTarget();
      previewTarget = fw::RenderTarget(size[0], size[1]);
    }
    if (truckMode) {
      // Scene lighting is copied into the truck lighting, with the truck reflection setting added.
      const TruckLighting truckLighting{lighting.sunAzimuth,
                                        lighting.sunElevation,
                                        lighting.ambient,
                                        lighting.kd,
                                        lighting.normalStrength,
                                        lighting.terrainAmbient,
                                        truckReflections,
                                        false,
                                        0.5f};
      truckRenderer->render(previewTarget, camera, truckLighting, groundPlane);
    } else {
      previewRenderer->render(previewTarget, camera, lighting);
    }
    ImGui::GetWindowDrawList()->AddImage(fyapp::textureId(previewTarget.colour.id), origin,
                                         ImVec2(origin.x + area.x, origin.y + area.y),
                                         ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
  } catch (const std::exception& e) {
    // Any failure switches back to the 2D view, so the failing render is not tried again on the
    // next frame, and the message is reported.
    view3d = false;
    pushError(std::string("3D preview failed: ") + e.what());
    return;
  }
  const std::string hint = fyapp::preview3dHint(*this);
  if (!hint.empty()) {
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(origin.x + 12.0f * uiScale, origin.y + 12.0f * uiScale),
        IM_COL32(230, 230, 230, 255), hint.c_str());
  }
}

namespace fyapp {

// Example: a drag of 10 pixels to the right turns yaw by -4 degrees. Pitch is clamped to ±89
// degrees.
void orbitByDrag(OrbitCamera& camera, float dx, float dy) {
  camera.yaw -= dx * kOrbitDegreesPerPixel;
  camera.pitch =
      std::clamp(camera.pitch + dy * kOrbitDegreesPerPixel, -kMaxOrbitPitch, kMaxOrbitPitch);
}

void zoomByWheel(OrbitCamera& camera, float wheel) {
  // A wheel value of 1 gives 0.9 of the distance. A value of -2 gives 1/0.81, about 1.235 times.
  // The result stays between 0.05 and 100000.
  camera.distance =
      std::clamp(std::pow(0.9f, wheel) * camera.distance, kMinOrbitDistance, kMaxOrbitDistance);
}

std::array<int, 2> previewTargetSize(float width, float height, float scaleX, float scaleY) {
  // Sizes are truncated, not rounded: an 800 x 600 canvas at scale 2 gives 1600 x 1200, and 0.3
  // pixels still gives 1.
  const auto pixels = [](float extent, float scale) {
    return std::max(1, static_cast<int>(extent * scale));
  };
  return {pixels(width, scaleX), pixels(height, scaleY)};
}

// Terrain mode is checked before truck mode, and the model check applies only when neither is on.
// An empty string means nothing needs saying.
std::string preview3dHint(const App& app) {
  const bool folders = app.hasGameOrWorkFolder();
  if (app.terrainMode) {
    if (!app.sourceImage.pixels.empty()) return {};
    return "Terrain: open a source texture to see it tiled (plain white shown).";
  }
  if (app.truckMode) {
    if (app.truckOpen) return {};
    return folders ? "Pick a truck in the list."
                   : "Choose the game folder or a Work folder, then pick a truck.";
  }
  if (app.model) return {};
  return folders ? "Pick a model in the list, or use Open .bin..., or switch to Terrain."
                 : "Use Open .bin... or Terrain, or choose the game folder or a Work folder to "
                   "pick a model.";
}

}  // namespace fyapp
