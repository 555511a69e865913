#pragma once

// The settings file of the desktop program, "Brindlemoor_settings.json"
// beside its executable: folders, the texture list shown, the window
// rectangle and the export options.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/export_types.h"

// The saved main-window rectangle; only a valid one places the window and
// only a valid one is written.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool valid = false;

  bool operator==(const WindowRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height &&
           maximized == o.maximized && valid == o.valid;
  }
  bool operator!=(const WindowRect& o) const { return !(*this == o); }
};

// The export panel's options.
struct ExportSettings {
  bool hexrallyStyle = true;  // mirrors the generator parameters' style flag
  std::filesystem::path folderHexrally;
  std::filesystem::path folderFree;
  std::filesystem::path extrasFolder;
  NamePatterns patterns;
  bool ao = false;
  bool extras = false;
  bool normalFree = true;
  bool aoFree = false;
  bool specularFree = false;
  bool displacementFree = false;
  ExportFormat format = 0;  // 0 PNG, 1 TGA

  bool operator==(const ExportSettings& o) const {
    return hexrallyStyle == o.hexrallyStyle && folderHexrally == o.folderHexrally &&
           folderFree == o.folderFree && extrasFolder == o.extrasFolder && patterns == o.patterns &&
           ao == o.ao && extras == o.extras && normalFree == o.normalFree && aoFree == o.aoFree &&
           specularFree == o.specularFree && displacementFree == o.displacementFree &&
           format == o.format;
  }
  bool operator!=(const ExportSettings& o) const { return !(*this == o); }
};

struct Settings {
  std::filesystem::path gameDir;
  ExportSettings exportSettings;
  std::filesystem::path textureFolder;
  bool hideAtlasWarning = false;
  std::filesystem::path workFolder;
  // The texture list shown (TextureListSource): 0 the game's Art folder,
  // 1 the Work folder's Art folder, 2 the texture folder.
  int textureSource = 0;
  WindowRect window;

  bool operator==(const Settings& o) const {
    return gameDir == o.gameDir && exportSettings == o.exportSettings &&
           textureFolder == o.textureFolder && hideAtlasWarning == o.hideAtlasWarning &&
           workFolder == o.workFolder && textureSource == o.textureSource && window == o.window;
  }
  bool operator!=(const Settings& o) const { return !(*this == o); }
};

// The settings the desktop program starts from, and what it must know about
// the file they were read from.
struct LoadedSettings {
  Settings settings;
  // The Notice shown before any other at start; empty when the file was
  // read or does not exist.
  std::string notice;
  // False when a file that could not be read could not be moved aside
  // either: any save would replace it, so nothing is saved in this run.
  bool saveAllowed = true;

  LoadedSettings() = default;
  // Settings that come with nothing to tell; implicit, so that a Settings
  // record serves wherever loaded settings are taken.
  LoadedSettings(Settings read) : settings(std::move(read)) {}  // NOLINT
};

// folder / "Brindlemoor_settings.json".
std::filesystem::path settingsPath(const std::filesystem::path& folder);

// Reads the settings file in folder; the older "quillfen_settings.json" is
// read instead only while the current file does not exist. A current file
// that exists but cannot be read as settings is first moved aside, before
// any save can replace it, to the first free name of
// "Brindlemoor_settings.json.unreadable", "….unreadable-2", "….unreadable-3"
// and so on: a rename that never replaces an entry and copies no bytes,
// whatever the file's size. When it cannot be moved, saveAllowed is false.
// The older file is never written and is left where it is. The notice says
// what was done.
LoadedSettings loadSettings(const std::filesystem::path& folder);

// Never fails: a missing or malformed file gives the defaults, a bad key its
// default, a bad "window" or "export" block the defaults of that block.
// problem, when given, receives why a file that exists could not be read as
// settings; it stays empty for a missing file.
Settings readSettingsFile(const std::filesystem::path& path, std::string* problem = nullptr);

// Writes the whole file (two-space indent, sorted keys, UTF-8 text, final
// line feed) through a temporary file, so a failed write leaves the old
// file as it was. True when the file was written; otherwise failure, when
// given, receives why not: the system's reason ("No space left on
// device", ...) or that a folder name is not valid UTF-8.
bool saveSettings(const std::filesystem::path& path, const Settings& settings,
                  std::string* failure = nullptr);

// A folder setting that cannot be written: its name is not UTF-8 text.
struct UnstorableFolder {
  const char* setting;  // "game folder", "Work folder", ...
  std::filesystem::path folder;
};

// Gives every folder of settings whose name cannot be written as UTF-8 text
// the value that folder has in stored, and lists the folders replaced.
std::vector<UnstorableFolder> keepStoredFolders(Settings& settings, const Settings& stored);
