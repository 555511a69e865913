/*
 * Builds the program's dialogs over a DialogBackend: each chooser sets its filters and start
 * folder and forwards to the backend, and the preset save path gets ".json" added afterwards. A
 * start folder that is not an existing directory is passed on as empty.
 */
#include "platform/file_dialogs.h"

#include <system_error>

namespace fq {

namespace {

namespace fs = std::filesystem;

// Placed after the specific filter in the model, image and preset choosers.
const FileFilter kAllFiles{"All files (*.*)", {"*"}};
const FileFilter kPresets{"Brindlemoor preset (*.json)", {"*.json"}};

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  // Returns false instead of throwing, and returns false for an empty path without asking the
  // filesystem.
  return !path.empty() && fs::is_directory(path, ec);
}

bool hasJsonExtension(const fs::path& path) {
  // Lower-cases the extension's ASCII letters so that ".JSON" or ".Json" counts; e.g. "a.JSON"
  // gives ".json" and true, while "a.txt" gives false.
  std::string extension = path.extension().string();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".json";
}

}  // namespace

bool confirmReplace(const DialogBackend& backend, GLFWwindow* owner, const fs::path& file) {
  return backend.askYesNo(owner, "Replace file?",
                          file.string() + " already exists.\n\nReplace it?");
}

DialogResult chooseOpenFile(const DialogBackend& backend, GLFWwindow* owner,
                            const std::string& title, const std::vector<FileFilter>& filters,
                            const fs::path& initialFolder, std::string* error) {
  return backend.openFile(owner, title, filters, initialFolder, error);
}

DialogResult chooseModelFile(const DialogBackend& backend, GLFWwindow* owner,
                             const std::string& title, std::string* error) {
  return chooseOpenFile(backend, owner, title, {{"Models (*.bin)", {"*.bin"}}, kAllFiles}, {},
                        error);
}

DialogResult chooseImageFile(const DialogBackend& backend, GLFWwindow* owner,
                             const std::string& title, std::string* error) {
  const FileFilter images{"Images (*.png;*.jpg;*.jpeg;*.tga;*.raw)",
                          {"*.png", "*.jpg", "*.jpeg", "*.tga", "*.raw"}};
  return chooseOpenFile(backend, owner, title, {images, kAllFiles}, {}, error);
}

DialogResult choosePresetFile(const DialogBackend& backend, GLFWwindow* owner,
                              const std::string& title, const fs::path& presetsFolder,
                              std::string* error) {
  const fs::path start = isDirectory(presetsFolder) ? presetsFolder : fs::path();
  return chooseOpenFile(backend, owner, title, {kPresets, kAllFiles}, start, error);
}

DialogResult chooseFolder(const DialogBackend& backend, GLFWwindow* owner, const std::string& title,
                          std::string* error) {
  return backend.chooseFolder(owner, title, error);
}

DialogResult choosePresetSavePath(const DialogBackend& backend, GLFWwindow* owner,
                                  const std::string& title, const fs::path& startFolder,
                                  const std::string& defaultName, bool* appendedExtension,
                                  std::string* error) {
  // Cleared first, so a cancelled or failed dialog reports false.
  if (appendedExtension != nullptr) *appendedExtension = false;
  const fs::path start = isDirectory(startFolder) ? startFolder : fs::path();
  DialogResult chosen = backend.saveFile(owner, title, {kPresets}, start, defaultName, error);
  // An empty result (cancelled or failed) and a name already ending in .json in any case are
  // returned unchanged.
  if (!chosen || hasJsonExtension(*chosen)) return chosen;
  // concat appends to the file name itself: "preset" becomes "preset.json" and "preset.txt"
  // becomes "preset.txt.json". The backend never asked about overwriting this longer name.
  chosen->concat(".json");
  if (appendedExtension != nullptr) *appendedExtension = true;
  return chosen;
}

}  // namespace fq
