// The left column of the main window: the game and Work folder choosers,
// the style switch, the 3D lighting, the presets row, every parameter of the
// four generators and of the gutter handling, and the export panel. Every
// widget edits its App member in place; the frame notices the change and
// regenerates after its debounce.

#include <imgui.h>

#include <cmath>

#include "app/app.h"
#include "app/panels/panel_widgets.h"
#include "game/texture_list.h"

namespace {

namespace fs = std::filesystem;

constexpr ImGuiSliderFlags kClamped = ImGuiSliderFlags_AlwaysClamp;

// A value that is not finite (typed input such as "*1e999" on a zero) is
// put back to what the slider held before, so that the parameters can ever
// compare equal again and the debounced regeneration runs.
template <typename T>
bool keepFinite(bool changed, T& value, T before, T min) {
  if (std::isfinite(value)) return changed;
  value = std::isfinite(before) ? before : min;
  return false;
}

// The sliders and combos below show their label whole in a tooltip when
// the column's edge cuts it.
bool sliderDouble(const char* label, double& value, double min, double max, const char* format,
                  ImGuiSliderFlags flags = 0) {
  const double before = value;
  const bool changed = ImGui::SliderScalar(label, ImGuiDataType_Double, &value, &min, &max, format,
                                           kClamped | flags);
  fyapp::labelTooltipIfCut(label);
  return keepFinite(changed, value, before, min);
}

// The three sliders that the AO and specular maps share.
void strengthMeanRange(double& strength, double& mean, double& range) {
  sliderDouble("Strength", strength, 0.0, 1.0, "%.3f");
  sliderDouble("Mean", mean, 0.0, 1.0, "%.3f");
  sliderDouble("Range", range, 0.01, 1.0, "%.3f");
}

bool sliderFloat(const char* label, float& value, float min, float max, const char* format) {
  const float before = value;
  const bool changed = ImGui::SliderFloat(label, &value, min, max, format, kClamped);
  fyapp::labelTooltipIfCut(label);
  return keepFinite(changed, value, before, min);
}

bool sliderInt(const char* label, int32_t& value, int min, int max) {
  int shown = value;
  const bool changed = ImGui::SliderInt(label, &shown, min, max, "%d", kClamped);
  fyapp::labelTooltipIfCut(label);
  if (changed) value = shown;
  return changed;
}

// A combo over the field's items; the field is written only when the user
// picks one. Values outside the items show as the last one (a filter other
// than 0 is Scharr).
void comboField(const char* label, int32_t& field, const char* const* items, int count) {
  int shown = field >= 0 && field < count ? field : count - 1;
  if (ImGui::Combo(label, &shown, items, count)) field = shown;
  fyapp::labelTooltipIfCut(label);
}

// A collapsing header, open on the first frame, with an optional tooltip
// (shown whether the header is open or not); while open, the widgets below
// it are in the ID scope and drawn by `draw`.
template <typename Draw>
void section(const char* label, const char* scope, const char* tooltip, Draw draw) {
  const bool open = ImGui::CollapsingHeader(label, ImGuiTreeNodeFlags_DefaultOpen);
  if (tooltip != nullptr) ImGui::SetItemTooltip("%s", tooltip);
  if (!open) return;
  ImGui::PushID(scope);
  draw();
  ImGui::PopID();
}

// A folder dialog whose choice goes to `use`; a failure is pushed.
template <typename Use>
void chooseFolderThen(App& app, const char* title, Use use) {
  if (fq::DialogResult folder = app.askDialog(fq::chooseFolder, title)) use(*folder);
}

constexpr const char* kStyleTooltip =
    "Hexrally style governs:\n"
    " - normal orientation: DirectX / green-down (Invert R/G are locked)\n"
    " - _N alpha: packed for the engine (neutral, or the specular mask), XY clamped\n"
    " - export names: <name>_N / _AO (extras _S / _D), lower case\n"
    " - export folder: the folder the texture list shows (_S and _D go to an extras folder)\n"
    " - export warnings: POD name clash, size limits, name length\n"
    "Off: your own Invert R/G, plain RGB normal map, free names and folder.";

constexpr const char* kSpecularTooltip =
    "Hexrally reads no specular file; this map feeds the specular mask (_N alpha).\n"
    "Used as _N alpha by trucks and other non-instanced objects;\nstatic props ignore it in game.";

constexpr const char* kDisplacementTooltip =
    "Hexrally does not read displacement maps (its engine uses only _N and _AO).\nGenerated here "
    "for your own use, e.g. other engines or tools.";

constexpr const char* kWorkFolderTooltip =
    "Your own folder laid out like the game (Art, Models, Truck). It is searched before the "
    "game, so your work in\nprogress wins; the game fills in the rest.";

// An inversion that the game's style fixes: shown ticked and locked while
// the style is on, the stored value untouched.
void styleLockedCheckbox(const char* label, bool& field, bool locked) {
  ImGui::BeginDisabled(locked);
  bool shown = locked ? true : field;
  if (ImGui::Checkbox(label, &shown) && !locked) field = shown;
  if (locked) ImGui::SetItemTooltip("%s", "Set by Hexrally style (DirectX / green-down)");
  ImGui::EndDisabled();
}

// The sections of the four map generators.
void drawGeneratorSections(fw::PipelineParams& params) {
  section("Normal", "normal", nullptr, [&params] {
    static const char* const kFilters[] = {"Sobel", "Scharr"};
    static const char* const kHeightSources[] = {"Red", "Luminance"};
    fw::NormalUiParams& normal = params.normal;
    sliderDouble("Strength", normal.strength, 0.01, 5.0, "%.3f");
    sliderDouble("Level", normal.level, 4.0, 10.0, "%.3f");
    sliderInt("Blur/Sharp", normal.blurSharp, -32, 32);
    comboField("Filter", normal.filter, kFilters, 2);
    styleLockedCheckbox("Invert R", normal.invertR, params.hexrallyStyle);
    styleLockedCheckbox("Invert G", normal.invertG, params.hexrallyStyle);
    ImGui::Checkbox("Invert height", &normal.invertHeight);
    ImGui::Checkbox("Z remapped to 0..1", &normal.remapZ);
    comboField("Height source", normal.heightSource, kHeightSources, 2);
  });
  section("Ambient occlusion", "ao", nullptr, [&ao = params.ao] {
    strengthMeanRange(ao.strength, ao.mean, ao.range);
    sliderInt("Blur/Sharp", ao.blurSharp, -32, 32);
    ImGui::Checkbox("Invert", &ao.invert);
  });
  section("Specular (used for _N alpha: trucks only)###specular", "specular", kSpecularTooltip,
          [&specular = params.specular] {
            static const char* const kFalloffs[] = {"None", "Linear", "Square"};
            strengthMeanRange(specular.strength, specular.mean, specular.range);
            comboField("Falloff", specular.falloff, kFalloffs, 3);
          });
  section("Displacement (not used for Hexrally)###displacement", "displacement",
          kDisplacementTooltip, [&displacement = params.displacement] {
            sliderDouble("Contrast", displacement.contrast, -1.0, 0.99, "%.3f");
            sliderInt("Blur/Sharp", displacement.blurSharp, -32, 32);
            ImGui::Checkbox("Invert", &displacement.invert);
          });
}

}  // namespace

void App::drawControlsPanel() {
  ImGui::PushID("gametop");
  if (ImGui::Button("Choose game folder...")) {
    chooseFolderThen(*this, "Choose the Hexrally Rampage game folder",
                     [this](const fs::path& folder) { setGameFolder(folder); });
  }
  ImGui::Checkbox("Hexrally style", &editedParams.hexrallyStyle);
  ImGui::SetItemTooltip("%s", kStyleTooltip);
  drawWorkFolderRow();
  ImGui::PopID();

  drawGamePanel();

  section("3D lighting", "light", nullptr, [this] {
    sliderFloat("Sun azimuth", lighting.sunAzimuth, 0.0f, 360.0f, "%.0f deg");
    sliderFloat("Sun elevation", lighting.sunElevation, 0.0f, 90.0f, "%.0f deg");
    if (terrainMode) {
      sliderFloat("Ambient (terrain)", lighting.terrainAmbient, 0.0f, 1.0f, "%.2f");
    } else {
      sliderFloat("Ambient", lighting.ambient, 0.0f, 1.0f, "%.2f");
      if (truckMode) {
        ImGui::SetItemTooltip(
            "%s",
            "The object ambient, shared with props. The suspension strips keep the engine's fixed "
            "0.5.");
      }
    }
    sliderFloat("Normal strength", lighting.normalStrength, 0.0f, 3.0f, "%.2f");
    ImGui::TextDisabled("game default %.2f (%s)", gameDefaultStrength, gameStrengthSource.c_str());
    if (ImGui::Checkbox("Use specular mask as _N alpha", &useMaskAlpha)) {
      previewTexturesDirty = true;
    }
    if (truckMode) {
      ImGui::Checkbox("Truck reflections", &truckReflections);
      ImGui::SameLine();
      ImGui::Checkbox("Ground plane", &groundPlane);
      ImGui::TextDisabled("reflection uses an environment stand-in (approximate)");
    }
  });

  drawPresetsPanel();

  drawGeneratorSections(editedParams);
  section("Gutter-aware", "gutter", nullptr, [this] {
    fw::GutterParams& gutter = editedParams.gutter;
    ImGui::Checkbox("Enabled", &gutter.enabled);
    sliderInt("Threshold", gutter.options.threshold, 0, 255);
    sliderDouble("Min enclosed fraction", gutter.options.minEnclosedFraction, 0.001, 1.0, "%.4f",
                 ImGuiSliderFlags_Logarithmic);
    sliderInt("Edge band", gutter.edgeBand, 0, 8);
    bool showAtlasWarning = !settings.hideAtlasWarning;
    if (ImGui::Checkbox("Show the atlas warning", &showAtlasWarning)) {
      settings.hideAtlasWarning = !showAtlasWarning;
      settingsDirty = true;
    }
    ImGui::SetItemTooltip(
        "%s",
        "Ask about gutter-aware when a texture looks like a UV atlas.\nOnly the question is "
        "hidden; the settings above are kept.");
    if (gutter.enabled && pipeline.hasOutput(fw::PipelineNode::Report)) {
      for (const std::string& warning : pipeline.warnings()) {
        if (!fyapp::mentionsUvAtlas(warning)) fyapp::wrappedText(warning);
      }
    }
  });

  drawExportPanel();
}

void App::drawWorkFolderRow() {
  ImGui::PushID("workfolder");
  if (ImGui::Button("Work folder...")) {
    chooseFolderThen(*this, "Choose your Work folder",
                     [this](const fs::path& folder) { setWorkFolder(folder); });
  }
  ImGui::SetItemTooltip("%s", kWorkFolderTooltip);
  ImGui::SameLine();
  ImGui::BeginDisabled(settings.workFolder.empty());
  if (ImGui::Button("Clear")) setWorkFolder({});
  ImGui::EndDisabled();
  ImGui::TextWrapped("Work folder: %s", settings.workFolder.empty()
                                            ? "(none)"
                                            : fw::toUtf8(settings.workFolder).c_str());
  ImGui::SetItemTooltip("%s", kWorkFolderTooltip);
  ImGui::PopID();
}

void App::chooseTextureFolder() {
  chooseFolderThen(*this, "Texture folder", [this](const fs::path& folder) {
    settings.textureFolder = folder;
    settings.textureSource = fy::kTextureFolderSource;
    textureSelection = -1;
    rebuildTextureList();
    planDirty = true;
    settingsDirty = true;
  });
}
