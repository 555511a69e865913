// The three lookup layers of the desktop program (located files, the Work
// folder and the mounted game folder), the lists drawn from them, and the
// reload of what is open after one of them changes.

#include <cctype>
#include <system_error>

#include "app/app.h"
#include "game/game_folder.h"
#include "game/normal_strength.h"
#include "game/texture_list.h"
#include "game/upper.h"

namespace {

// The name is matched after lowering its ASCII letters, so "ART", "Art" and "art" all count; the
// directory check takes an error code, so an entry whose type cannot be read counts as not a
// directory instead of throwing.
bool isDirectoryNamedArt(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return fy::toLowerAsciiLetters(fw::toUtf8(entry.path().filename())) == "art" &&
         entry.is_directory(error);
}

// The game's Art folder: its child "art" in any case, else <folder>/Art.
std::filesystem::path findGameArtFolder(const std::filesystem::path& folder) {
  // The iterator is built and advanced with an error code, so a missing or unreadable folder ends
  // the scan quietly and the fallback <folder>/Art is returned; the first matching entry in
  // iteration order wins.
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (isDirectoryNamedArt(*it)) return it->path();
  }
  return folder / "Art";
}

// The reason is why the save failed: "No space left on device", ...
std::string notWritableText(const char* what, const std::filesystem::path& settingsFile,
                            const std::string& reason) {
  return std::string("Could not remember the ") + what + ": " +
         fw::printableText(fw::toUtf8(settingsFile)) + " is not writable (" + reason + ").";
}

}  // namespace

// The mounted game comes first; without one, lookups go through workGameData, which
// setLookupLayers gives the same shared layers.
const fy::GameData& App::activeGameData() const {
  return gameData ? *gameData : workGameData;
}

bool App::hasGameOrWorkFolder() const {
  return gameData.has_value() || !settings.workFolder.empty();
}

// The mount is made in a local first, so a folder that fails to mount leaves the current game, its
// lists and the open model as they were, and returns false after queuing the error.
bool App::setGameFolder(const std::filesystem::path& p) {
  std::optional<fy::GameData> mounted;
  try {
    mounted.emplace(fy::mountGameFolder(p));
  } catch (const std::exception& e) {
    pushError(e.what());
    return false;
  }
  // The new mount takes the current loose-file preference and the same lookupLayers pointer as
  // workGameData, so both see the same layers.
  mounted->preferLoose = preferLoose;
  mounted->layers = lookupLayers;
  gameData = std::move(mounted);

  gameArtPath = findGameArtFolder(p);
  planDirty = true;
  settings.gameDir = p;
  // A failed settings write does not undo the switch: the game stays mounted for this session, and
  // only a notice reports it.
  if (std::string failure; !writeSettings(&failure)) {
    pushNotice(notWritableText("game folder", settingsPath, failure));
  }

  // The strength read from the new folder replaces both the default and the live lighting value,
  // so a strength from the previous game does not carry over.
  const fy::GameNormalStrength strength = fy::readGameNormalStrength(p);
  gameDefaultStrength = strength.strength;
  lighting.normalStrength = strength.strength;
  gameStrengthSource = strength.source;

  // Everything opened from the previous game is closed and its stem indexes dropped, since those
  // names refer to the old mount; rebuildLists then lists from the new one.
  closeModel();
  closeTruck();
  modelMissing.clear();
  truckMissing.clear();
  modelStemIndex.reset();
  truckStemIndex.reset();
  textureSelection = -1;
  rebuildLists();
  sceneDirty = true;

  // missingPodsText is cleared before it is rebuilt, so a previous game's list does not linger;
  // missing PODs raise only a notice, while skipped bad PODs raise an error.
  badPods = gameData->warnings;
  std::vector<std::string> missing;
  for (const std::filesystem::path& pod : gameData->missingPods) missing.push_back(fw::toUtf8(pod));
  missingPodsText.clear();
  if (!missing.empty()) {
    missingPodsText =
        "Missing PODs (listed in pod.ini, not found): " + fyapp::joinStrings(missing, ", ");
    pushNotice(missingPodsText);
  }
  if (!badPods.empty()) {
    pushError("Bad PODs were skipped (the game itself would refuse to start with them):\n" +
              fyapp::joinStrings(badPods, "\n"));
  }
  return true;
}

// Each call makes a new LookupLayers object and points lookupLayers, workGameData and any mounted
// game at it, instead of editing the old one in place.
void App::setLookupLayers(std::filesystem::path workFolder,
                          std::map<std::string, std::filesystem::path> located) {
  auto layers = std::make_shared<fy::LookupLayers>();
  workArtPath = fy::textureSourceFolder(fy::kWorkArtSource, {}, workFolder, {});
  layers->workFolder = std::move(workFolder);
  layers->located = std::move(located);
  lookupLayers = layers;
  workGameData.layers = lookupLayers;
  if (gameData) gameData->layers = lookupLayers;
}

// Only the chosen source is checked. If nothing stands behind it, the replacement depends on which
// source was chosen, and kTextureFolderSource is the last resort in every branch. For example,
// with Work Art chosen, no Work folder and no game, the source becomes kTextureFolderSource.
void App::fixTextureSource() {
  const bool game = gameData.has_value();
  const bool work = !workArtPath.empty();
  const bool folder = !settings.textureFolder.empty();
  int& source = settings.textureSource;
  if (source == fy::kGameArtSource && !game) {
    source =
        folder ? fy::kTextureFolderSource : (work ? fy::kWorkArtSource : fy::kTextureFolderSource);
  } else if (source == fy::kWorkArtSource && !work) {
    source = game ? fy::kGameArtSource : fy::kTextureFolderSource;
  } else if (source == fy::kTextureFolderSource && !folder) {
    source = game ? fy::kGameArtSource : (work ? fy::kWorkArtSource : fy::kTextureFolderSource);
  }
}

// The located-file map is kept while the Work folder changes. With neither a game nor a Work
// folder left, truck mode ends; a model opened from a loose file stays open, while one opened by
// name closes.
void App::setWorkFolder(const std::filesystem::path& p) {
  settings.workFolder = p;
  setLookupLayers(
      p, lookupLayers ? lookupLayers->located : std::map<std::string, std::filesystem::path>{});
  if (!gameData && p.empty()) {
    truckMode = false;
    closeTruck();
    if (modelFilePath.empty()) closeModel();
  }
  fixTextureSource();
  planDirty = true;
  if (std::string failure; !writeSettings(&failure)) {
    pushNotice(notWritableText("Work folder", settingsPath, failure));
  }
  // The reload runs on a later frame behind the busy overlay, after the layers and settings above
  // are in place.
  deferWithMessage("Reloading...", [this] { reload(false); });
}

void App::setLocated(std::map<std::string, std::filesystem::path> located) {
  setLookupLayers(settings.workFolder, std::move(located));
  deferWithMessage("Reloading...", [this] { reload(false); });
}

// Settings are only marked dirty here; the frame writes them once no widget is active.
void App::setTextureSource(int source) {
  settings.textureSource = source;
  textureSelection = -1;
  rebuildTextureList();
  planDirty = true;
  settingsDirty = true;
}

// The Work lists come from loose files. The model and truck lists come from the active game data;
// if listing them fails, they stay empty and the error is queued, and the texture list is still
// rebuilt.
void App::rebuildLists() {
  modelList.clear();
  truckList.clear();
  textureEntriesDirty = true;
  workModels = fy::listLooseFilesByExtension(settings.workFolder, "MODELS", "BIN");
  workTrucks = fy::listLooseFilesByExtension(settings.workFolder, "TRUCK", "TRK");
  try {
    const fy::GameData& data = activeGameData();
    modelList = data.list("MODELS", "BIN");
    truckList = fy::listTrucks(data);
  } catch (const std::exception& e) {
    pushError(std::string("Could not list the models and trucks: ") + e.what());
  }
  rebuildTextureList();
}

// workArtPath is worked out again from the current Work folder on each call. Only the list for the
// chosen source is filled; game art is listed only while a game is mounted, and names that
// isGeneratedMapName accepts are left out.
void App::rebuildTextureList() {
  workArtPath = fy::textureSourceFolder(fy::kWorkArtSource, {}, settings.workFolder, {});
  gameTextureList.clear();
  folderTextureList.clear();
  textureEntriesDirty = true;
  try {
    if (settings.textureSource == fy::kWorkArtSource) {
      folderTextureList = fy::listImageFiles(workArtPath);
    } else if (settings.textureSource == fy::kTextureFolderSource) {
      folderTextureList = fy::listImageFiles(fy::textureSourceFolder(
          fy::kTextureFolderSource, gameArtPath, settings.workFolder, settings.textureFolder));
    } else if (settings.textureSource == fy::kGameArtSource && gameData) {
      for (std::string& name : gameData->listGame("ART", {"RAW", "PNG", "TGA"})) {
        if (!fy::isGeneratedMapName(name)) gameTextureList.push_back(std::move(name));
      }
    }
  } catch (const std::exception& e) {
    pushError(std::string("Could not list the textures: ") + e.what());
  }
}

// The lists are rebuilt before anything is reopened, so the model, texture and truck resolve
// through the current layers; textureSelection is reset because list positions may have moved.
void App::reload(bool reopenTexture) {
  if (gameData) gameData->preferLoose = preferLoose;
  rebuildLists();
  textureSelection = -1;
  if (model) {
    if (!modelFilePath.empty()) {
      // Without the game-folder probe of a first open: a reload never
      // changes the mounted game, even when the file's folder holds PODs.
      reopenModelFile(modelFilePath);
    } else {
      openModel(modelName, true);
    }
  }
  // Only the part after the last backslash is passed on; for example, a stored name ART\ROAD.RAW
  // reopens as ROAD.RAW.
  if (reopenTexture && !gameTextureName.empty()) {
    const std::size_t slash = gameTextureName.find_last_of('\\');
    openGameTexture(slash == std::string::npos ? gameTextureName
                                               : gameTextureName.substr(slash + 1));
  }
  if (truckOpen) openTruck(truckName, true);
  sceneDirty = true;
}

namespace fyapp {

// This is a byte-wise substring search that upper-cases both sides, and an empty filter matches
// anything. For example, with text "Road01" and filter "ad0", start 2 matches all three
// characters, so the result is true.
bool containsNoCase(std::string_view text, std::string_view filter) {
  if (filter.empty()) return true;
  if (text.size() < filter.size()) return false;
  const auto upper = [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  };
  for (std::size_t start = 0; start + filter.size() <= text.size(); ++start) {
    std::size_t i = 0;
    while (i < filter.size() && upper(text[start + i]) == upper(filter[i])) ++i;
    if (i == filter.size()) return true;
  }
  return false;
}

// The path is normalized, stripped of trailing slashes or backslashes and lowered, so a folder
// written with a trailing separator and without one gives the same key.
std::string lowerPathKey(const std::filesystem::path& path) {
  std::string key = fw::toUtf8(path.lexically_normal());
  while (!key.empty() && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  return fy::toLowerAsciiLetters(std::move(key));
}

}  // namespace fyapp
