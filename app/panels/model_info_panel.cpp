// The lines under the 3D view: where the open model or truck and each of its
// textures came from, what shadows what, what the game would do differently
// and whether the edited texture is used at all; above them the textures the
// game data cannot find, with the buttons that locate them for this session.

#include <cmath>
#include <cstdio>
#include <set>

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/panels/model_info.h"
#include "game/engine_texture.h"
#include "game/model_info.h"
#include "game/texture_list_text.h"
#include "game/upper.h"

namespace {

// Two spaces and the shadowing description are appended only when describeShadowing returns text.
std::string withShadowing(std::string line, const std::string& displayName,
                          const std::string& source, const std::optional<std::string>& shadowed) {
  const std::string shadowing = fy::describeShadowing(displayName, source, shadowed);
  if (!shadowing.empty()) line += "  " + shadowing;
  return line;
}

std::string terrainLine(const App& app) {
  std::string line = "Terrain: 8 x 8 tiles of 32 ft, one texture repeat per tile";
  // The note about the edited texture is only added when an image is loaded.
  if (app.sourceImage.pixels.empty()) return line;
  line += "; " + app.currentTextureKey;
  line += app.sourceIsRaw ? " is legacy RAW art: samples texels 8..248 of its frame"
                          : " is borderless art: samples 0..1 with clamp";
  return line;
}

void appendTruckLines(App& app, std::vector<std::string>& lines) {
  // The display name given for shadowing is prefixed "TRUCK\\", as the game's paths are.
  lines.push_back(withShadowing("Truck " + app.truckTitle + " (" + app.truckName + ", " +
                                    app.truckSource + "), .trk version " +
                                    std::to_string(app.truckVersion),
                                "TRUCK\\" + app.truckName, app.truckSource, app.truckShadowed));
  if (!app.truckNotes.empty()) {
    lines.push_back("Parts skipped (the rest of the truck is drawn): " +
                    fyapp::joinStrings(app.truckNotes, "; "));
  }
  std::set<std::string> shownModels;
  for (const OpenTruckPart& part : app.truckParts) {
    // Several parts can share one model. insert().second is false for a repeat, so each model is
    // listed once.
    if (!shownModels.insert(part.modelName).second) continue;
    std::string line = withShadowing(part.modelName + " (" + part.source + ")",
                                     "MODELS\\" + part.modelName, part.source, part.shadowed);
    if (part.body) line += "; body";
    lines.push_back(std::move(line));
  }
  for (const auto& entry : app.truckTextures) {
    lines.push_back(app.describeTextureSlot(entry.second, false));
  }
  // The shock and axle-bar strips are described with isStrip set, and only when they have a name.
  for (const TextureSlot* strip : {&app.shockSlot, &app.axleBarSlot}) {
    if (!strip->name.empty()) lines.push_back("strip " + app.describeTextureSlot(*strip, true));
  }
  if (!app.sourceImage.pixels.empty()) {
    const std::string& key = app.currentTextureKey;
    // The strips are matched by stem here. An edited strip texture is never reported as unused,
    // because only a cycle note can appear for it.
    const bool strip = fy::sameTextureStem(key, app.shockSlot.name) ||
                       fy::sameTextureStem(key, app.axleBarSlot.name);
    const std::string cycle = fyapp::cycleFrameNote(app.truckModel, key);
    if (!cycle.empty()) {
      lines.push_back(cycle);
    } else if (!strip && !fy::unusedTextureNote(app.truckModel, key).empty()) {
      lines.push_back("this truck doesn't use " + key +
                      "; the truck is shown with game textures only");
    }
  }
  for (const std::string& note : app.truckSceneNotes) lines.push_back(note);
  lines.push_back(app.truckReflections
                      ? "Reflections: the body's shiny faces reflect an environment stand-in (a "
                        "sky and ground gradient), not the game's probe cube, so they are "
                        "approximate"
                      : "Truck reflections are off");
  // When truckStatus is set, it always comes last.
  if (!app.truckStatus.empty()) lines.push_back("The truck could not be shown: " + app.truckStatus);
}

// Dereferences app.model, so the caller must only call this when a model is open, as info3dLines
// does.
void appendModelLines(App& app, std::vector<std::string>& lines) {
  lines.push_back(withShadowing("Model " + app.modelName + " (" + app.modelSource + ")",
                                "MODELS\\" + app.modelName, app.modelSource, app.modelShadowed));
  lines.push_back(fy::describeModel(*app.model));
  for (const TextureSlot& slot : app.textureSlots) {
    lines.push_back(app.describeTextureSlot(slot, false));
  }
  if (app.sourceImage.pixels.empty()) return;
  const std::string& key = app.currentTextureKey;
  // A cycle note takes precedence over the unused note, so at most one of the two is added.
  const std::string cycle = fyapp::cycleFrameNote(*app.model, key);
  const std::string unused = fy::unusedTextureNote(*app.model, key);
  if (!cycle.empty()) {
    lines.push_back(cycle);
  } else if (!unused.empty()) {
    lines.push_back(unused + "; the model is shown with game textures only");
  }
}

std::string strengthLine(const App& app) {
  const float shown = app.lighting.normalStrength;
  const float game = app.gameDefaultStrength;
  char text[160];
  // A tolerance of 1e-4 absorbs float noise. For example, 0.5 shown against a game default of 1.0
  // gives "strength 0.50 (changed; <source> default 1.00)".
  if (std::fabs(shown - game) < 1e-4f) {
    std::snprintf(text, sizeof text, "strength %.2f (%s)", shown, app.gameStrengthSource.c_str());
  } else {
    std::snprintf(text, sizeof text, "strength %.2f (changed; %s default %.2f)", shown,
                  app.gameStrengthSource.c_str(), game);
  }
  return text;
}

const fy::LocatedEntries& locatedFiles(const App& app) {
  // A static empty map lets a reference be returned when no lookup layers exist.
  static const fy::LocatedEntries none;
  return app.lookupLayers ? app.lookupLayers->located : none;
}

}  // namespace

void App::draw3dInfoPanel() {
  // In terrain mode the missing-textures panel is skipped and only the info lines are drawn.
  if (!terrainMode) drawMissingTexturesPanel();
  for (const std::string& line : fyapp::info3dLines(*this)) ImGui::TextWrapped("%s", line.c_str());
}

void App::drawMissingTexturesPanel() {
  const std::vector<fy::MissingTexture>& missing = truckMode ? truckMissing : modelMissing;
  // A copy: locating or forgetting replaces the lookup layers mid-panel.
  const fy::LocatedEntries located = locatedFiles(*this);
  // The panel stays visible while files are located, even with nothing missing, so "Forget
  // located" can still be reached.
  if (missing.empty() && located.empty()) return;
  const std::string header =
      "Missing textures (" + std::to_string(missing.size()) + ")###missingTextures";
  if (!ImGui::CollapsingHeader(header.c_str())) return;
  ImGui::PushID("missing");
  // Only the row index is recorded during the loop; the file dialog runs after all rows are drawn.
  int clicked = -1;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    std::string row = missing[i].texture;
    if (!missing[i].model.empty()) row += "  (" + missing[i].model + ")";
    ImGui::TextUnformatted(row.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Locate...")) clicked = static_cast<int>(i);
    ImGui::PopID();
  }
  if (clicked >= 0) {
    // The texture name is copied before the dialog runs.
    const std::string texture = missing[clicked].texture;
    std::string error;
    const fq::DialogResult file = fq::chooseImageFile(
        services.dialogs, window(), "Locate the texture (PNG, TGA or RAW)", &error);
    if (file) {
      std::optional<fy::LocatedEntries> updated =
          fyapp::locateMissingTexture(located, texture, *file, missingStatus);
      // When locateMissingTexture returns none, it has already written the reason into
      // missingStatus.
      if (updated) setLocated(std::move(*updated));
    } else if (!error.empty()) {
      // A failed dialog only updates the status when it reports an error text; otherwise the
      // status keeps its old value.
      missingStatus = error;
    }
  }
  if (ImGui::Button("Search a folder...")) {
    std::string error;
    const fq::DialogResult folder =
        fq::chooseFolder(services.dialogs, window(),
                         "Search a folder (and its subfolders) for the missing textures", &error);
    if (folder) {
      // A large tree takes a while: the search runs one frame later, behind
      // the busy overlay, and reloads in the same step.
      deferWithMessage("Searching " + fw::toUtf8(*folder) + "...", [this, searched = *folder] {
        // The missing names and located files are read again when the deferred work runs, not
        // taken from this frame's copies.
        const std::vector<fy::MissingTexture> names = truckMode ? truckMissing : modelMissing;
        std::optional<fy::LocatedEntries> updated =
            fyapp::searchMissingTextures(locatedFiles(*this), names, searched, missingStatus);
        if (updated) {
          // Unlike Locate, which calls setLocated, this path rebuilds the lookup layers on the
          // Work folder and then reloads.
          setLookupLayers(settings.workFolder, std::move(*updated));
          reload(false);
        }
      });
    } else if (!error.empty()) {
      missingStatus = error;
    }
  }
  ImGui::SetItemTooltip(
      "%s",
      "Looks in the folder and its subfolders for PNG, TGA or RAW files named like the missing "
      "textures.");
  ImGui::SameLine();
  // "Forget located" is disabled when nothing is located.
  ImGui::BeginDisabled(located.empty());
  if (ImGui::Button("Forget located")) {
    missingStatus = "Forgot the located files.";
    setLocated({});
  }
  ImGui::EndDisabled();
  ImGui::SetItemTooltip("%s", "Located files last for this session only. This clears them.");
  if (!missingStatus.empty()) ImGui::TextWrapped("%s", missingStatus.c_str());
  ImGui::PopID();
}

// This builds, for example, "NAME -> DISPLAY (source) 256x128, class 2", followed by shadowing,
// flags and sidecar notes. A slot whose stem equals the edited texture is tagged as replaced by
// the live edit, with any engine size note.
std::string App::describeTextureSlot(const TextureSlot& slot, bool isStrip) {
  const fy::GameTexture& t = slot.texture;
  std::string text = slot.name + " -> ";
  if (!t.displayName.empty()) {
    text += t.displayName + " (" + t.source + ") " +
            fyapp::squareSizeText(slot.width, slot.height) + ", class " +
            std::to_string(t.sizeClass);
  } else {
    text += "not found";
  }
  const std::string shadowing = fy::describeShadowing(t.displayName, t.source, t.shadowedCopy);
  if (!shadowing.empty()) text += "; " + shadowing;
  if (!t.notes.empty()) text += "; flags: " + fyapp::joinStrings(t.notes, ", ");
  if (!slot.sidecarNotes.empty()) {
    text += "; sidecars: " + fyapp::joinStrings(slot.sidecarNotes, " | ");
  } else if (isStrip) {
    // Strips never report a missing _N, and the "no _N / _AO" note is only added when the texture
    // has a stem.
    text += "; diffuse only (strips have no _N)";
  } else if (!t.stem.empty()) {
    text += "; no _N / _AO";
  }
  if (!sourceImage.pixels.empty() && fy::textureStem(slot.name) == currentTextureKey) {
    text += "  [REPLACED by your live edit";
    const std::string size =
        fy::engineSizeNote(t.displayName, t.sizeClass, sourceWidth, sourceHeight);
    if (!size.empty()) text += "; " + size;
    text += "]";
  }
  return text;
}

namespace fyapp {

std::vector<std::string> info3dLines(App& app) {
  // The static empty model lets modelNotes always get a model, even for a truck, the terrain or no
  // model at all.
  static const fy::BinModel noModel;
  std::vector<std::string> lines;
  // A prop is any open model outside terrain and truck modes, and it gates the model notes.
  const bool prop = !app.terrainMode && !app.truckMode;
  if (app.terrainMode) {
    lines.push_back(terrainLine(app));
  } else if (app.truckMode) {
    if (app.truckOpen) {
      appendTruckLines(app, lines);
    } else {
      lines.push_back("No truck open: pick one in the list.");
    }
  } else if (app.model) {
    appendModelLines(app, lines);
  }
  const fy::ModelNoteContext context{prop, app.useMaskAlpha, app.editedParams.hexrallyStyle};
  for (std::string& note : fy::modelNotes(prop && app.model ? *app.model : noModel, context)) {
    lines.push_back(std::move(note));
  }
  // The strength line is always appended last, in every mode.
  lines.push_back(strengthLine(app));
  return lines;
}

std::optional<fy::LocatedEntries> locateMissingTexture(const fy::LocatedEntries& located,
                                                       const std::string& textureName,
                                                       const std::filesystem::path& file,
                                                       std::string& status) {
  // locatedEntriesFor gives no entries for a file that is not PNG, TGA or RAW; the status then
  // asks for one and `located` is not changed.
  const fy::LocatedEntries entries = fy::locatedEntriesFor(textureName, file);
  if (entries.empty()) {
    status = "Pick a PNG, TGA or RAW file.";
    return std::nullopt;
  }
  fy::LocatedEntries updated = located;
  // Returns a copy in which the new entries replace any earlier ones under the same keys.
  for (const auto& entry : entries) updated[entry.first] = entry.second;
  status =
      "Located " + fw::toUtf8(file.filename()) + " for " + textureName + " (this session only).";
  return updated;
}

std::optional<fy::LocatedEntries> searchMissingTextures(
    const fy::LocatedEntries& located, const std::vector<fy::MissingTexture>& missing,
    const std::filesystem::path& folder, std::string& status) {
  std::vector<std::string> names;
  for (const fy::MissingTexture& entry : missing) names.push_back(entry.texture);
  const fy::FolderTextureIndex index = fy::indexTextureFolder(folder, names);
  // The status is written even when nothing was found, so the counts and any warnings are always
  // shown.
  status = "Search found " + std::to_string(index.files.size()) + " file(s) for " +
           std::to_string(names.size()) + " missing texture(s).";
  for (const std::string& warning : index.warnings) status += "\n" + warning;
  // Returns none when no files were found, so the caller keeps its current layers and does not
  // reload.
  if (index.files.empty()) return std::nullopt;
  fy::LocatedEntries updated = located;
  for (const auto& entry : index.files) updated[entry.first] = entry.second;
  return updated;
}

// Equal sides give the number once with a suffix; other sizes give, for example, "256x128".
std::string squareSizeText(int w, int h) {
  if (w == h) return std::to_string(w) + "\xC2\xB2";
  return std::to_string(w) + "x" + std::to_string(h);
}

std::string cycleFrameNote(const fy::BinModel& model, std::string_view key) {
  const std::string upper = fy::toUpper(key);
  // The key is uppercased first. The note is only returned for a stem found among the cycle frames
  // but not among the model's direct texture names.
  if (fy::containsTextureStem(model.textureNames, upper) ||
      !fy::containsTextureStem(model.cycleFrames, upper)) {
    return {};
  }
  return upper + " is a texture-cycle frame; the preview draws frame 1 only";
}

}  // namespace fyapp
