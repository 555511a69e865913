// The preset actions: loading a preset file into the edited parameters and
// saving them as one. The presets folder beside the program is created only
// for a save into it, and removed again when it stays empty.

#include <system_error>

#include "app/app.h"
#include "core/preset.h"

namespace {

namespace fs = std::filesystem;

// Removes the presets folder that a save created when nothing went into it.
// Never recursive: a folder that holds anything stays.
void removeEmptyFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove(folder, ignored);
}

bool existsQuietly(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

fs::path App::presetsFolder() const {
  return services.programFolder / "presets";
}

void App::applyPresetFile(const fs::path& file) {
  const std::string name = fw::toUtf8(file.filename());
  try {
    fw::Preset preset = fw::loadPresetFile(file);
    editedParams = preset.params;
    useMaskAlpha = preset.useMaskAlpha;
    previewTexturesDirty = true;
    planDirty = true;
    statusMessage = "Preset " + name + " loaded";
    for (const std::string& warning : preset.warnings) statusMessage += "; " + warning;
  } catch (const std::exception& e) {
    statusMessage = "Preset " + name + " not loaded: " + e.what();
    pushError("Could not load the preset " + fw::toUtf8(file) + ": " + e.what());
  } catch (...) {
    statusMessage = "Preset " + name + " not loaded.";
    pushError("Could not load the preset " + fw::toUtf8(file) + ".");
  }
}

void App::savePresetAs() {
  const fs::path folder = presetsFolder();
  bool created = false;
  std::error_code status;
  if (!fs::is_directory(folder, status)) {
    std::error_code ignored;
    created = fs::create_directories(folder, ignored);
  }
  const auto dropCreatedFolder = [&] {
    if (created) removeEmptyFolder(folder);
  };

  bool appended = false;
  const fq::DialogResult path =
      askDialog(fq::choosePresetSavePath, "Save preset", folder, "preset.json", &appended);
  if (!path) {
    dropCreatedFolder();
    return;
  }
  // The dialog's own overwrite prompt saw the name without ".json".
  if (appended && existsQuietly(*path) && !fq::confirmReplace(services.dialogs, window(), *path)) {
    statusMessage =
        "Preset not saved: " + fw::toUtf8(*path) + " already exists and was not replaced";
    dropCreatedFolder();
    return;
  }
  bool savedInFolder = false;
  try {
    fw::Preset preset;
    preset.params = editedParams;
    preset.useMaskAlpha = useMaskAlpha;
    fw::savePreset(*path, preset);
    savedInFolder = fyapp::sameFileCanonical(path->parent_path(), folder);
    statusMessage = "Preset saved: " + fw::toUtf8(*path);
  } catch (const std::exception& e) {
    statusMessage = std::string("Preset not saved: ") + e.what();
    pushError(std::string("Could not save the preset: ") + e.what());
  }
  if (!savedInFolder) dropCreatedFolder();
}

namespace fyapp {

bool sameFileCanonical(const fs::path& a, const fs::path& b) {
  std::error_code errorA;
  std::error_code errorB;
  const fs::path canonicalA = fs::weakly_canonical(a, errorA);
  const fs::path canonicalB = fs::weakly_canonical(b, errorB);
  if (errorA || errorB) return false;
  return lowerPathKey(canonicalA) == lowerPathKey(canonicalB);
}

}  // namespace fyapp
