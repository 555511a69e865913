// Opening and closing a truck: the truck file is read and assembled, each
// distinct part model is read once, each distinct texture loaded once, and
// the result installed only when everything else succeeded. A part whose
// model is missing or broken is left out with a note; it does not fail the
// truck.

#include <set>
#include <string_view>

#include "app/app.h"
#include "app/model_file_reader.h"
#include "game/truck_file.h"
#include "game/truck_scene.h"

namespace {

// What one distinct part model gave, shared by every part that uses it.
struct PartModelEntry {
  // Empty when the model was missing or failed to load; parts naming it are then left out.
  std::optional<fy::BinModel> model;
  std::string source;
  std::optional<std::string> shadowed;
  // Upper-cased keys into LoadedTruck::textures, one per texture name of the model, in the model's
  // order.
  std::vector<std::string> textureKeys;
};

// Everything one truck open installs, built before any of it is.
struct LoadedTruck {
  std::vector<OpenTruckPart> parts;
  std::map<std::string, TextureSlot> textures;
  TextureSlot shockSlot;
  TextureSlot axleBarSlot;
  // A model that holds only texture and cycle-frame name lists, used for the lists and notes.
  fy::BinModel textureModel;
  std::map<std::string, std::string> cycleFrames;
  std::vector<std::string> notes;
};

// Builds one LoadedTruck per use. Its cache and seen-stem set belong to a single load, whose
// result is moved out.
class TruckLoader {
 public:
  explicit TruckLoader(const fy::GameData& data) : data_(data) {}

  LoadedTruck load(const fy::TruckFile& file, const fy::TruckPartModels& partModels,
                   const fy::TruckScene& scene) {
    for (std::size_t i = 0; i < scene.parts.size(); ++i) {
      const fy::TruckPart& part = scene.parts[i];
      const PartModelEntry& entry = partModel(part.model);
      if (!entry.model) continue;
      // The body flag is computed against scene.parts, so when the last scene part has no model,
      // no placed part is marked reflective.
      OpenTruckPart placed{*entry.model,     part.transform, i + 1 == scene.parts.size(),
                           part.model,       entry.source,   entry.shadowed,
                           entry.textureKeys};
      truck_.parts.push_back(std::move(placed));
    }
    // The shock and axle-bar slots are loaded only for trucks with axle bars, and without
    // sidecars. Otherwise they stay empty and collectTextureNames skips them.
    if (partModels.hasAxleBars) {
      truck_.shockSlot = fyapp::loadTextureSlot(data_, file.shockTexture, false);
      truck_.axleBarSlot = fyapp::loadTextureSlot(data_, file.axleBarTexture, false);
    }
    // Texture names run before cycle frames because they share seenStems_; a frame whose stem
    // already appears as a texture is not listed again.
    collectTextureNames();
    collectCycleFrames();
    return std::move(truck_);
  }

 private:
  // Entries are cached by upper-cased name, so "wheel" and "WHEEL" are read once. Failures are
  // cached as empty entries too, so a broken model gives one note however many parts use it.
  const PartModelEntry& partModel(const std::string& modelName) {
    const std::string key = fy::toUpper(modelName);
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    PartModelEntry entry;
    try {
      std::optional<fy::AssetRead> read = data_.read("MODELS", key);
      if (read) {
        entry.model = fy::loadBinModel(read->bytes, fyapp::modelFileReader(data_));
        entry.source = read->source;
        entry.shadowed = read->shadowed;
        for (const std::string& texture : entry.model->textureNames) {
          entry.textureKeys.push_back(textureSlotKey(texture));
        }
      } else {
        truck_.notes.push_back(modelName +
                               ": missing (found in no POD and no loose MODELS folder)");
      }
    } catch (const std::exception& e) {
      // A failure after parsing, such as in loading one of the model's textures, resets the entry
      // so the part is left out rather than half-built.
      entry = PartModelEntry{};
      truck_.notes.push_back(modelName + ": " + e.what());
    }
    return cache_.emplace(key, std::move(entry)).first->second;
  }

  // The slot of a texture name, loaded with its sidecars on first use.
  std::string textureSlotKey(const std::string& texture) {
    // Each distinct upper-cased name is loaded once, with its sidecars; later uses return only the
    // key.
    std::string key = fy::toUpper(texture);
    if (truck_.textures.count(key) == 0) {
      truck_.textures.emplace(key, fyapp::loadTextureSlot(data_, texture, true));
    }
    return key;
  }

  // The truck's textures, one name per stem, for the lists and notes.
  void collectTextureNames() {
    std::vector<std::string>& names = truck_.textureModel.textureNames;
    for (const OpenTruckPart& part : truck_.parts) {
      for (const std::string& name : part.model.textureNames) {
        // insert reports true only for the first name with a given stem, so later names sharing
        // that stem are dropped.
        if (seenStems_.insert(fy::textureStem(name)).second) names.push_back(name);
      }
    }
    for (const TextureSlot* slot : {&truck_.shockSlot, &truck_.axleBarSlot}) {
      if (!slot->name.empty() && seenStems_.insert(fy::textureStem(slot->name)).second) {
        names.push_back(slot->name);
      }
    }
  }

  void collectCycleFrames() {
    for (const OpenTruckPart& part : truck_.parts) {
      for (const std::string& frame : part.model.cycleFrames) {
        const std::string stem = fy::textureStem(frame);
        if (stem.empty() || !seenStems_.insert(stem).second) continue;
        truck_.textureModel.cycleFrames.push_back(frame);
        // The display name is resolved once per new stem.
        truck_.cycleFrames[stem] = fy::resolveModelTexture(data_, frame).displayName;
      }
    }
  }

  const fy::GameData& data_;
  std::map<std::string, PartModelEntry> cache_;
  std::set<std::string> seenStems_;
  LoadedTruck truck_;
};

}  // namespace

void App::openTruck(const std::string& name, bool keepCamera) {
  // Everything is built into locals, and members change only after parsing, assembling and loading
  // all succeed. An exception leaves the previously open truck untouched.
  if (!hasGameOrWorkFolder()) return;
  const fy::GameData& data = activeGameData();
  try {
    std::optional<fy::AssetRead> read = data.read("TRUCK", name);
    if (!read) {
      // A truck that cannot be found closes the open one, unlike a parse or load failure.
      pushError("Truck " + name + " was not found in the game or Work folder; it was closed.");
      closeTruck();
      return;
    }
    // The bytes are viewed in place as text, without a copy; read lives until the end of the try
    // block, which outlasts every use of the view.
    const std::string_view text(reinterpret_cast<const char*>(read->bytes.data()),
                                read->bytes.size());
    const fy::TruckFile file = fy::parseTruckFile(text, name);
    const fy::TruckPartModels partModels = fy::truckPartModels(file);
    fy::TruckScene scene = fy::buildTruckScene(file, partModels);
    LoadedTruck loaded = TruckLoader(data).load(file, partModels, scene);

    truckParts = std::move(loaded.parts);
    truckStrips = std::move(scene.strips);
    truckTextures = std::move(loaded.textures);
    shockSlot = std::move(loaded.shockSlot);
    axleBarSlot = std::move(loaded.axleBarSlot);
    truckModel = std::move(loaded.textureModel);
    truckCycleFrames = std::move(loaded.cycleFrames);
    truckNotes = std::move(loaded.notes);
    truckSceneNotes = std::move(scene.notes);
    truckStatus.clear();
    truckName = name;
    truckSource = std::move(read->source);
    truckShadowed = std::move(read->shadowed);
    truckTitle = file.name;
    truckVersion = file.version;
    truckOpen = true;
    refreshMissingTextures(true);
    textureEntriesDirty = true;
    sceneDirty = true;
  } catch (const std::exception& e) {
    pushError("Could not open truck " + name + ": " + e.what());
    return;
  }
  // Because the catch returns, the view switches only after a successful open. keepCamera keeps
  // the current modes and camera, as for a reload.
  if (!keepCamera) {
    view3d = true;
    terrainMode = false;
    truckMode = true;
    reframeRequested = true;
  }
}

void App::closeTruck() {
  // The dirty flags make the next syncPreview rebuild the scene, which buildTruckScene leaves
  // empty once truckOpen is false, and make the texture lists reload.
  truckOpen = false;
  truckName.clear();
  truckParts.clear();
  truckStrips.clear();
  truckTextures.clear();
  truckModel = fy::BinModel{};
  truckCycleFrames.clear();
  truckNotes.clear();
  truckSceneNotes.clear();
  truckStatus.clear();
  truckMissing.clear();
  textureEntriesDirty = true;
  sceneDirty = true;
}
