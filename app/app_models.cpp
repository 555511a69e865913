// Opening and closing game models: by name through the game data, or a loose
// .bin file anywhere on disk, with one preview texture per texture the model
// names. Every open is a user action: everything is built in locals first and
// installed only when it all loaded, so a failed open keeps the model shown.

#include <set>
#include <system_error>

#include "app/app.h"
#include "app/model_file_reader.h"
#include "game/engine_texture.h"
#include "game/texture_list.h"
#include "game/whole_file.h"

namespace {

// Only an upper-case ".RAW" ending counts; the size check comes before endsWith.
bool endsWithRaw(const std::string& displayName) {
  return displayName.size() >= 4 && fy::endsWith(displayName, ".RAW");
}

// Empty paths never match, and equivalent is asked with an error code, so a path that does not
// exist or cannot be checked counts as a different folder.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// Whether the folder holds any POD the game would mount; a folder that cannot
// be mounted counts as none.
bool folderHasPods(const std::filesystem::path& root) {
  try {
    return fy::GameData(root).hasPods();
  } catch (const std::exception&) {
    return false;
  }
}

// The folders a loose model's textures are looked up in, for its notice:
// the mounted game (or none), and the Work folder when one is set.
std::string resolvedFromText(const std::optional<fy::GameData>& game,
                             const std::filesystem::path& workFolder) {
  std::string text = game ? fw::toUtf8(game->root) : "(no game folder)";
  if (!workFolder.empty()) text += " and the Work folder " + fw::toUtf8(workFolder);
  return text;
}

// Everything one model open installs.
struct LoadedModel {
  fy::BinModel model;
  std::vector<TextureSlot> slots;
  // Keyed by texture stem: it holds only the cycle frames whose stem no model texture and no
  // earlier frame has, each mapped to the display name it resolves to.
  std::map<std::string, std::string> cycleFrames;
};

// Everything is built in a local and any failure throws, so the caller installs nothing partial.
// Each texture name gets its own slot with sidecars, in model order, even when names repeat.
LoadedModel loadModel(const fy::GameData& gameData, const std::vector<uint8_t>& bytes) {
  LoadedModel loaded;
  loaded.model = fy::loadBinModel(bytes, fyapp::modelFileReader(gameData));
  std::set<std::string> stems;
  for (const std::string& name : loaded.model.textureNames) {
    loaded.slots.push_back(fyapp::loadTextureSlot(gameData, name, true));
    stems.insert(fy::textureStem(name));
  }
  for (const std::string& frame : loaded.model.cycleFrames) {
    const std::string stem = fy::textureStem(frame);
    // Frames with an empty stem are skipped, and so are frames whose stem is already taken. For
    // example, with frame stems A, B, A, the first A is added only if no model texture has stem A,
    // and the second A is always dropped.
    if (stem.empty() || !stems.insert(stem).second) continue;
    loaded.cycleFrames[stem] = fy::resolveModelTexture(gameData, frame).displayName;
  }
  return loaded;
}

}  // namespace

// Nothing is installed until loadModel has returned. On failure the error is queued and false is
// returned; the view switches to the 3D model view with a reframe only on success without
// keepCamera.
bool App::loadModelBytes(const fy::GameData& data, const std::string& name,
                         const std::vector<uint8_t>& bytes, std::string sourceLabel,
                         std::optional<std::string> shadowed, bool keepCamera) {
  try {
    LoadedModel loaded = loadModel(data, bytes);
    model = std::move(loaded.model);
    textureSlots = std::move(loaded.slots);
    modelCycleFrames = std::move(loaded.cycleFrames);
    textureEntriesDirty = true;
    modelName = name;
    modelSource = std::move(sourceLabel);
    modelShadowed = std::move(shadowed);
    refreshMissingTextures(false);
    sceneDirty = true;
  } catch (const std::exception& e) {
    pushError("Could not open model " + name + ": " + e.what());
    return false;
  }
  if (!keepCamera) {
    view3d = true;
    terrainMode = false;
    truckMode = false;
    reframeRequested = true;
  }
  return true;
}

// With neither a game nor a Work folder, this returns without a message. A read error keeps the
// current model, but a name that is not found closes it. A successful open clears modelFilePath,
// so reload reopens the model by name.
void App::openModel(const std::string& name, bool keepCamera) {
  if (!hasGameOrWorkFolder()) return;
  const fy::GameData& data = activeGameData();
  std::optional<fy::AssetRead> read;
  // A read that fails (an archive changed on disk, an unreadable Work file)
  // is reported like any other failure of this open; the model stays.
  try {
    read = data.read("MODELS", name);
  } catch (const std::exception& e) {
    pushError("Could not open model " + name + ": " + e.what());
    return;
  }
  if (!read) {
    pushError("Model " + name + " was not found in the game or Work folder; it was closed.");
    closeModel();
    return;
  }
  if (loadModelBytes(data, name, read->bytes, read->source, read->shadowed, keepCamera)) {
    modelFilePath.clear();
  }
}

// A file under a folder that is neither the Work folder nor the mounted game mounts that folder if
// it holds PODs, and the open is abandoned if the mount fails; otherwise a notice naming that
// folder is prepared.
void App::openModelFile(std::filesystem::path path, bool keepCamera) {
  const std::filesystem::path root = fy::gameRootOfModelPath(path);
  const std::string fileName = fw::toUtf8(path.filename());
  std::string note;
  std::filesystem::path noteFolder;
  if (!root.empty() && !sameFolder(root, settings.workFolder) &&
      !(gameData && sameFolder(root, gameData->root))) {
    if (folderHasPods(root)) {
      if (!setGameFolder(root)) return;
    } else {
      note = "textures resolved from " + resolvedFromText(gameData, settings.workFolder) + "; " +
             fw::toUtf8(root) + " is not a game folder (no PODs)";
      noteFolder = root;
    }
  }
  // This is checked after any mount above, so it applies only when the file has no game root and
  // no Work folder is set.
  if (!gameData && root.empty() && settings.workFolder.empty()) {
    note = "no game folder: only the texture you are editing shows on " + fileName +
           "; its other textures show as missing";
  }
  // The note appears only after a successful open without keepCamera, so reopens stay quiet.
  if (readModelFile(path, keepCamera) && !note.empty() && !keepCamera) {
    pushMessage(AppMessage{kMessageNotice, std::move(note), noteFolder});
  }
}

// Used by reload: it skips the game-folder probe and keeps the camera.
void App::reopenModelFile(std::filesystem::path path) {
  readModelFile(std::move(path), true);
}

// A file that cannot be read is turned into an exception, so it gets the same message as other
// failures. modelFilePath is set only after a successful load.
bool App::readModelFile(std::filesystem::path path, bool keepCamera) {
  try {
    const std::optional<std::vector<uint8_t>> bytes = fy::readWholeFile(path);
    if (!bytes) throw std::runtime_error("cannot open the file");
    const fy::GameData& data = activeGameData();
    const std::string fileName = fw::toUtf8(path.filename());
    std::optional<std::string> shadowed = fy::modelPodSource(data, fileName);
    if (!loadModelBytes(data, fileName, *bytes, "loose", std::move(shadowed), keepCamera)) {
      return false;
    }
    modelFilePath = std::move(path);
    return true;
  } catch (const std::exception& e) {
    pushError("Could not open " + fw::toUtf8(path) + ": " + e.what());
    return false;
  }
}

// Clearing model and modelFilePath leaves reload nothing to reopen.
void App::closeModel() {
  model.reset();
  textureSlots.clear();
  modelCycleFrames.clear();
  modelMissing.clear();
  modelName.clear();
  modelFilePath.clear();
  textureEntriesDirty = true;
  sceneDirty = true;
}

// Each truck model name is checked once, even when several parts share it. The shock and axle-bar
// textures go in as one record named suspension. With nothing open, the list just stays cleared.
void App::refreshMissingTextures(bool truck) {
  std::vector<fy::MissingTexture>& missing = truck ? truckMissing : modelMissing;
  missing.clear();
  try {
    std::vector<fy::ModelTextureNames> records;
    if (!truck && model) {
      records.push_back({std::string(), model->textureNames});
    } else if (truck && truckOpen) {
      std::set<std::string> seen;
      for (const OpenTruckPart& part : truckParts) {
        if (seen.insert(part.modelName).second) {
          records.push_back({part.modelName, part.model.textureNames});
        }
      }
      std::vector<std::string> suspension;
      for (const TextureSlot* slot : {&shockSlot, &axleBarSlot}) {
        if (!slot->name.empty()) suspension.push_back(slot->name);
      }
      if (!suspension.empty()) records.push_back({"suspension", std::move(suspension)});
    }
    if (records.empty()) return;
    missing = fy::findMissingTextures(records, activeGameData());
  } catch (const std::exception& e) {
    pushError(std::string("Could not check for missing textures: ") + e.what());
  }
}

namespace fyapp {

// The colour preview is engine-resampled only when needsEngineResample says so, and a normal
// preview comes from the combined sidecar when there is one; sidecars are loaded only for a
// non-empty stem. The full image is emptied at the end, after its size was copied.
TextureSlot loadTextureSlot(const fy::GameData& gameData, const std::string& name,
                            bool wantSidecars) {
  TextureSlot slot;
  slot.name = name;
  slot.texture = fy::resolveModelTexture(gameData, name);
  const fw::Image& image = slot.texture.image;
  slot.width = image.width;
  slot.height = image.height;
  slot.preview.sizeClass = slot.texture.sizeClass;
  slot.preview.rawArt = endsWithRaw(slot.texture.displayName);
  slot.preview.colour =
      fy::needsEngineResample(slot.texture) ? fy::engineResample(image, true) : image;
  if (wantSidecars && !slot.texture.stem.empty()) {
    fy::GameSidecars sidecars = fy::loadSidecars(gameData, slot.texture.stem);
    if (sidecars.combined) slot.preview.normal = fy::engineResample(*sidecars.combined, false);
    slot.sidecarNotes = std::move(sidecars.notes);
  }
  slot.texture.image = fw::Image();
  return slot;
}

}  // namespace fyapp
